// Record and hook types shared by the codec's tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/refl.h"
#include "base/result.h"

namespace jt {

struct Inner {
  base::Int X{};
  base::Int Y{};
  friend auto operator<=>(const Inner&, const Inner&) = default;
};
REFL_DESCRIBE(Inner, "jt.Inner", REFL_FIELD(X), REFL_FIELD(Y))

struct Other {
  base::Int X{};
};
REFL_DESCRIBE(Other, "jt.Other", REFL_FIELD(X))

struct TaggedX {
  base::Int X{};
};
REFL_DESCRIBE(TaggedX, "jt.TaggedX", REFL_FIELD(X, .json = "X"))

// A JSON hook whose output and error are set by the test.
struct RawHook {
  static constexpr std::string_view kTypeText = "jt.RawHook";
  std::string text;
  base::Error err;
  base::Error MarshalJSON(std::string* out) const {
    if (err) return err;
    out->append(text);
    return {};
  }
};

// A text hook for values and map keys: "k:<n>".
struct TextKey {
  static constexpr std::string_view kTypeText = "jt.TextKey";
  base::Int n = 0;
  bool fail = false;
  base::Error MarshalText(std::string* out) const {
    if (fail) return base::New("text hook failed");
    out->append("k:" + std::to_string(n));
    return {};
  }
  base::Error UnmarshalText(std::string_view s) {
    if (s.substr(0, 2) != "k:") return base::New("bad key " + std::string(s));
    n = std::stoll(std::string(s.substr(2)));
    return {};
  }
  friend bool operator<(const TextKey& a, const TextKey& b) { return a.n < b.n; }
  friend bool operator==(const TextKey& a, const TextKey& b) { return a.n == b.n; }
};

// Both hooks: the JSON one wins.
struct BothHooks {
  static constexpr std::string_view kTypeText = "jt.BothHooks";
  base::Error MarshalJSON(std::string* out) const {
    out->append("\"json\"");
    return {};
  }
  base::Error MarshalText(std::string* out) const {
    out->append("text");
    return {};
  }
};

// Records what UnmarshalJSON was given.
struct JSONSink {
  static constexpr std::string_view kTypeText = "jt.JSONSink";
  std::string got;
  int calls = 0;
  base::Error UnmarshalJSON(std::string_view s) {
    got = std::string(s);
    ++calls;
    return {};
  }
};

struct Node {
  base::Int V{};
  std::unique_ptr<Node> Next;
};
REFL_DESCRIBE(Node, "jt.Node", REFL_FIELD(V), REFL_FIELD(Next, .json = ",omitempty"))

}  // namespace jt
