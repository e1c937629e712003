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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    return Match(in, 0, 2, key, hint);
  }
  // The same for a whole member frame in the compact layout: the ',' before a member
  // that is not the first, the key, the ':' and a value byte that is no white space.
  // `in` is then at the value.
  const FieldInfo* MatchMember(std::string_view& in, bool first, std::string_view* key, std::size_t* hint) const {
    if (!first && (in.empty() || in[0] != ',')) return nullptr;
    const std::size_t at = first ? 0 : 1;
    const std::size_t h = *hint;
    if (h >= nameCount_) return nullptr;
    const std::size_t n = names_[h].size;
#if defined(__SSE2__)
    // A short name compares as one block: '"', the name, '"' and ':' at once. The block
    // and the value byte after it lie inside the input.
    if (const std::uint32_t want = names_[h].frameBits; want != 0 && in.size() > at + 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + at));
      const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(names_[h].frame));
      const auto eq = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, f)));
      if ((eq & want) != want || IsSpace(in[at + n + 3])) return nullptr;
      *key = in.substr(at + 1, n);
      in.remove_prefix(at + n + 3);
      *hint = h + 1;
      return &fields_[h];
    }
#endif
    if (in.size() < at + n + 4 || in[at + n + 2] != ':' || IsSpace(in[at + n + 3])) return nullptr;
    return Match(in, at, 3, key, hint);
  }

 private:
  // The field at the hint when the key at in[at] is its name as is; `in` then moves
  // past the key and `tail` more bytes.
  const FieldInfo* Match(std::string_view& in, std::size_t at, std::size_t tail, std::string_view* key,
                         std::size_t* hint) const {
    const std::size_t h = *hint;
    if (h >= names_.size()) return nullptr;
    const RawName name = names_[h];
    if (in.size() < at + name.size + 2 || in[at] != '"' || in[at + name.size + 1] != '"' ||
        !EqualBytes(in.data() + at + 1, name.data, name.size)) {
      return nullptr;
    }
    *key = in.substr(at + 1, name.size);
    in.remove_prefix(at + name.size + tail);
    *hint = h + 1;
    return &fields_[h];
  }
  const FieldInfo* FindSlow(std::string_view key, bool exact, std::size_t* hint) const;
  const FieldInfo* FindExact(std::string_view key) const;
  const FieldInfo* FindFolded(std::string_view key) const;

  std::string typeText_;
  std::vector<FieldInfo> fields_;
  std::vector<std::uint8_t> firstOfName_;  // the field is the first of its name
  // The names that a key matches as they stand (Match): a field that is the first of its
  // name, whose name holds no byte a key would escape. Others have a size no key reaches.
  struct RawName {
    const char* data;
    std::size_t size;
    // For names of up to kFrameName bytes, the member frame '"' name '"' ':' and a bit
    // per byte of it (MatchMember); 0 for others.
    char frame[16];
    std::uint32_t frameBits;
  };
  static constexpr std::size_t kFrameName = 13;
  std::vector<RawName> names_;
  std::size_t nameCount_ = 0;                     // names_.size(), without the division by the entry size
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
// Goes on with the members of a record's object that starts at `start` and has been
// entered, once the first `done` fields of the table have been decoded in order: `in` is
// at the '{' when done is 0, else after the last of those values.
bool DecodeStructFrom(Dec& d, std::string_view& in, const StructTable& t, void* record, std::string_view start,
                      std::size_t done);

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
