// Record field tables: the JSON members of a record type in output order, each with its
// encode, decode and emptiness functions and its key in ready-made encoded form, plus the
// indexes that find a member by key. Built once per record type (codec.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "encoding/json/internal/decode.h"
#include "encoding/json/internal/encode.h"

namespace simd::keyset {
class KeySet;
}

namespace encoding::json::internal {

enum class EncodeResult : std::uint8_t { kOK, kFail, kSkip };  // kSkip: member left out

struct FieldInfo {
  EncodeResult (*encode)(Enc& e, const void* record) = nullptr;
  bool (*decode)(Dec& d, std::string_view& in, void* record) = nullptr;
  bool (*empty)(const void* record) = nullptr;
  std::string name;
  bool tag = false;  // named by a "json" annotation
  bool omitempty = false;
  std::int64_t index = 0;  // order key: declared position << 32 | position inside an embedded record
  std::string json;        // ,"name":
  std::string html;        // the same with <, >, & escaped
};

// A promotion candidate: a member of an embedded record.
struct EmbeddedField {
  std::int64_t index;
  FieldInfo field;
};

class StructTable {
 public:
  // Settles promotion, sorts, and builds the fragments and indexes.
  StructTable(std::string_view typeText, std::vector<FieldInfo> direct, std::vector<EmbeddedField> embedded);
  ~StructTable();
  StructTable(const StructTable&) = delete;
  StructTable& operator=(const StructTable&) = delete;

  const std::vector<FieldInfo>& fields() const { return fields_; }
  const std::string& typeText() const { return typeText_; }
  bool hasKeySet() const { return keyset_ != nullptr; }

  // The field for a member key, or nullptr: the key set or the exact-name index, then
  // (unless exact) the lower-cased names. `hint` is the position after the member
  // matched last, tried first: objects usually list members in table order.
  const FieldInfo* Find(std::string_view key, bool exact, std::size_t* hint) const {
    std::size_t h = *hint;
    if (h < fields_.size() && firstOfName_[h]) {
      const std::string& name = fields_[h].name;
      if (name.size() == key.size() && EqualBytes(name.data(), key.data(), key.size())) {
        *hint = h + 1;
        return &fields_[h];
      }
    }
    return FindSlow(key, exact, hint);
  }

  // The field at `hint` when the member key at in[0] (a '"') is exactly its name with
  // no escape, which is then taken as *key: no scan of the key and no lookup. nullptr
  // otherwise, with nothing consumed.
  const FieldInfo* MatchAt(std::string_view& in, std::string_view* key, std::size_t* hint) const {
    std::size_t h = *hint;
    if (h >= fields_.size() || !rawName_[h]) return nullptr;
    const std::string& name = fields_[h].name;
    const std::size_t n = name.size();
    if (in.size() < n + 2 || in[n + 1] != '"' || in[0] != '"' || !EqualBytes(in.data() + 1, name.data(), n)) {
      return nullptr;
    }
    *key = in.substr(1, n);
    in.remove_prefix(n + 2);
    *hint = h + 1;
    return &fields_[h];
  }

 private:
  const FieldInfo* FindSlow(std::string_view key, bool exact, std::size_t* hint) const;
  const FieldInfo* FindExact(std::string_view key) const;
  const FieldInfo* FindFolded(std::string_view key) const;

  std::string typeText_;
  std::vector<FieldInfo> fields_;
  std::vector<std::uint8_t> firstOfName_;  // the field is the first of its name
  // ... and its name holds no byte that a key would have to escape (MatchAt)
  std::vector<std::uint8_t> rawName_;
  std::unique_ptr<simd::keyset::KeySet> keyset_;  // for up to 32 names, when the processor allows
  std::unordered_map<std::string_view, std::size_t> exact_;
  std::unordered_map<std::string, std::size_t> folded_;
};

// The member list of a record sub-table, before promotion at the next level up.
std::vector<FieldInfo> ResolveFields(std::vector<FieldInfo> direct, std::vector<EmbeddedField> embedded);

// Whether an annotation name part may serve as a member name.
bool IsValidTag(std::string_view name);

bool EncodeStruct(Enc& e, const StructTable& t, const void* record);
bool DecodeStruct(Dec& d, std::string_view& in, const StructTable& t, void* record);

// "json" annotation: name part and the two options that count.
struct TagInfo {
  std::string_view name;
  bool hasName = false;
  bool skip = false;  // exactly "-"
  bool omitempty = false;
  bool string = false;
};

constexpr TagInfo ParseTag(const char* json) {
  TagInfo t;
  if (json == nullptr) return t;
  std::string_view s(json);
  std::size_t comma = s.find(',');
  t.name = s.substr(0, comma);
  t.hasName = !t.name.empty();
  if (comma == std::string_view::npos) {
    t.skip = t.name == "-";
    return t;
  }
  std::string_view opts = s.substr(comma + 1);
  while (true) {
    std::size_t c = opts.find(',');
    std::string_view o = opts.substr(0, c);
    if (o == "omitempty") t.omitempty = true;
    if (o == "string") t.string = true;
    if (c == std::string_view::npos) break;
    opts = opts.substr(c + 1);
  }
  return t;
}

}  // namespace encoding::json::internal
