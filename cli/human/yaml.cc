/*
 * Connects Count, Rate and Duration to yaml-cpp. Marshalling writes each unit's text as a scalar
 * node. Unmarshalling reads the node as a scalar text and hands it to the unit's own parser
 * through decode.
 */
#include "cli/human/yaml.h"

#include "base/duration.h"

namespace cli::human {

namespace {

// The node's text, or the error of decoding a non-text node into a text.
base::Error scalarOf(const YAML::Node& node, std::string* out) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      *out = node.Scalar();
      return {};
    case YAML::NodeType::Sequence:
      return base::New("yaml: cannot unmarshal !!seq into string");
    case YAML::NodeType::Map:
      return base::New("yaml: cannot unmarshal !!map into string");
    // Any other node type, such as a null node, reports the null message.
    default:
      return base::New("yaml: cannot unmarshal !!null into string");
  }
}

template <class T, class Parse>
base::Error decode(const YAML::Node& node, T* v, Parse parse) {
  std::string text;
  if (auto err = scalarOf(node, &text)) return err;
  auto [r, err] = parse(text);
  if (err) return err;
  *v = r;
  return {};
}

}  // namespace

YAML::Node MarshalYAML(const Count& c) { return YAML::Node(c.String()); }
YAML::Node MarshalYAML(const Rate& r) { return YAML::Node(r.String()); }
YAML::Node MarshalYAML(const Duration& d) { return YAML::Node(base::FormatDuration(d.Std())); }

base::Error UnmarshalYAML(const YAML::Node& node, Count* c) { return decode(node, c, ParseCount); }
base::Error UnmarshalYAML(const YAML::Node& node, Rate* r) { return decode(node, r, ParseRate); }
base::Error UnmarshalYAML(const YAML::Node& node, Duration* d) {
  // Adapts the platform duration parser's result to the Result<Duration> shape that decode
  // expects.
  return decode(node, d, [](std::string_view s) -> base::Result<Duration> {
    auto [v, err] = base::ParseDuration(s);
    if (err) return err;
    return Duration(v);
  });
}

}  // namespace cli::human
