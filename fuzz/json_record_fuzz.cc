// Unmarshal into a record with nested lists, maps, pointers, hooks-free special types and
// ",string" members on arbitrary bytes: no crash, and what decoded encodes, decodes again
// and encodes to the same text. A record of plain fields, decoded in declared order
// through its own code, reads every input as its twin does through the field table
// alone: the same error text and the same values. The vector UTF-8 check that decoding starts with agrees
// with the scalar decoder.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "encoding/json/json.h"
#include "simd/utf8/utf8.h"

namespace fz {

struct Leaf {
  std::int8_t I8{};
  std::uint16_t U16{};
  float F32{};
  std::string S;
};
REFL_DESCRIBE(Leaf, "fz.Leaf", REFL_FIELD(I8), REFL_FIELD(U16, .json = "u,omitempty"), REFL_FIELD(F32),
              REFL_FIELD(S, .json = "s,string"))

struct Base {
  base::Int Promoted{};
};
REFL_DESCRIBE(Base, "fz.Base", REFL_FIELD(Promoted))

struct Node : Base {
  base::Int N{};
  double D{};
  bool B{};
  std::vector<Node> Kids;
  std::optional<std::vector<std::string>> Names;
  std::map<std::string, std::unique_ptr<Node>> Named;
  std::map<std::int64_t, Leaf> ByNumber;
  std::unordered_map<std::string, bool> Flags;
  std::map<std::string, std::string> Texts;  // made in the node from the decoded text
  std::vector<std::string> List;
  std::array<base::Int, 2> Pair{};
  std::shared_ptr<Leaf> Ptr;
  std::unique_ptr<Leaf> Embedded;
  std::vector<std::uint8_t> Bytes;
  std::chrono::nanoseconds Wait{};
  base::Time At;
  encoding::json::Number Num;
  encoding::json::RawMessage Raw;
  encoding::json::Value Any;
  base::Int Quoted{};
};
REFL_DESCRIBE(Node, "fz.Node", REFL_EMBED(Base), REFL_FIELD(N), REFL_FIELD(D), REFL_FIELD(B), REFL_FIELD(Kids),
              REFL_FIELD(Names), REFL_FIELD(Named), REFL_FIELD(ByNumber), REFL_FIELD(Flags), REFL_FIELD(Texts),
              REFL_FIELD(List), REFL_FIELD(Pair), REFL_FIELD(Ptr), REFL_EMBED_MEMBER(Embedded, "Leaf"),
              REFL_FIELD(Bytes), REFL_FIELD(Wait), REFL_FIELD(At), REFL_FIELD(Num, .json = ",omitempty"),
              REFL_FIELD(Raw), REFL_FIELD(Any), REFL_FIELD(Quoted, .json = ",string"))

// Twins of one shape and type text: the second has an unexported field, which no key
// reaches but which keeps it on the field table.
struct Point {
  std::int64_t X{};
  std::string Label;
};
REFL_DESCRIBE(Point, "fz.Point", REFL_FIELD(X), REFL_FIELD(Label, .json = "label"))

struct Flat {
  std::int64_t Count{};
  std::int8_t Small{};
  std::string Name;
  std::vector<std::string> Tags;
  Point At;
  std::map<std::string, bool> On;
  std::optional<double> Ratio;
};
REFL_DESCRIBE(Flat, "fz.Flat", REFL_FIELD(Count), REFL_FIELD(Small), REFL_FIELD(Name, .json = "name"), REFL_FIELD(Tags),
              REFL_FIELD(At), REFL_FIELD(On, .json = "on-off"), REFL_FIELD(Ratio))

struct FlatByTable {
  std::int64_t Count{};
  std::int8_t Small{};
  std::string Name;
  std::vector<std::string> Tags;
  Point At;
  std::map<std::string, bool> On;
  std::optional<double> Ratio;
  int hidden{};
};
REFL_DESCRIBE(FlatByTable, "fz.Flat", REFL_FIELD(Count), REFL_FIELD(Small), REFL_FIELD(Name, .json = "name"),
              REFL_FIELD(Tags), REFL_FIELD(At), REFL_FIELD(On, .json = "on-off"), REFL_FIELD(Ratio), REFL_FIELD(hidden))

}  // namespace fz

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = encoding::json;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Check(simd::utf8::Valid(in) == base::utf8::Valid(in));
  for (std::uint32_t flags : {0u, std::uint32_t{json::ParseRejectUnknownFields}}) {
    fz::Flat fast;
    fz::FlatByTable slow;
    const auto [fastRest, fastErr] = json::Parse(in, &fast, flags);
    const auto [slowRest, slowErr] = json::Parse(in, &slow, flags);
    Check(fastErr.Text() == slowErr.Text() && fastRest.size() == slowRest.size());
    Check(json::Marshal(fast).value == json::Marshal(slow).value);
  }
  fz::Node n;
  if (json::Unmarshal(in, &n)) return 0;
  auto [text, err] = json::Marshal(n);
  // A raw message is written as it was read and a Number as its text, so what decoded
  // also encodes; only nesting can go beyond what the encoder takes.
  if (err) {
    Check(err.Text().find("exceeded max depth") != std::string::npos);
    return 0;
  }
  fz::Node back;
  base::Error again = json::Unmarshal(text, &back);
  Check(again.ok());
  Check(json::Marshal(back).value == text);
  return 0;
}
