// YAML forms of the units: Count and Rate as their compact texts, Duration as the
// platform duration text ("1h2m3s", "1.5s"). Decoding reads the node as a text.
//
//   YAML::Node n = YAML::Node(count);           // "12.3K"
//   base::Error err = UnmarshalYAML(node, &rate);
//   node.as<Count>()                            // yaml-cpp style, throws on failure
//
// The conversions keep no state: safe from any thread.
#pragma once

#include <yaml-cpp/yaml.h>

#include "base/error.h"
#include "cli/human/count.h"
#include "cli/human/duration.h"
#include "cli/human/rate.h"

namespace cli::human {

YAML::Node MarshalYAML(const Count& c);
YAML::Node MarshalYAML(const Rate& r);
YAML::Node MarshalYAML(const Duration& d);
base::Error UnmarshalYAML(const YAML::Node& node, Count* c);
base::Error UnmarshalYAML(const YAML::Node& node, Rate* r);
base::Error UnmarshalYAML(const YAML::Node& node, Duration* d);

}  // namespace cli::human

namespace YAML {

template <class T>
struct humanConvert {
  static Node encode(const T& v) { return cli::human::MarshalYAML(v); }
  static bool decode(const Node& node, T& v) { return !cli::human::UnmarshalYAML(node, &v); }
};
template <>
struct convert<cli::human::Count> : humanConvert<cli::human::Count> {};
template <>
struct convert<cli::human::Rate> : humanConvert<cli::human::Rate> {};
template <>
struct convert<cli::human::Duration> : humanConvert<cli::human::Duration> {};

}  // namespace YAML
