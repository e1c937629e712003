/*
 * Builds the per-struct field table that JSON encoding and decoding share, and uses it to write
 * and read objects. The constructor first merges embedded fields into the direct ones, then
 * precomputes each field's key fragments, exact and lowercased lookup maps, raw name frames and,
 * for small structs, a SIMD key set. EncodeStruct walks the fields in table order and writes each
 * member. DecodeStruct and DecodeStructFrom read members, match keys through the table with a
 * position hint, and hand values to each field's decode function.
 */
#include "encoding/json/internal/fields.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "base/quote.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "simd/keyset/keyset.h"

namespace encoding::json::internal {

// Accepts a non-empty name whose characters are all letters, digits, or one of the listed ASCII
// punctuation marks or space.
bool IsValidTag(std::string_view name) {
  if (name.empty()) return false;
  constexpr std::string_view kAllowed = "!#$%&()*+-./:;<=>?@[]^_{|}~ ";
  while (!name.empty()) {
    base::utf8::Decoded r = base::utf8::DecodeRune(name);
    name.remove_prefix(r.size);
    if (r.rune < 0x80 && kAllowed.find(static_cast<char>(r.rune)) != std::string_view::npos) continue;
    if (base::unicode::IsLetter(r.rune) || base::unicode::IsDigit(r.rune)) continue;
    return false;
  }
  return true;
}

// Direct names count once each, as both present and tagged, so an embedded field sharing a direct
// name never survives. An embedded field is kept if its name occurs once overall, or if it is
// tagged and the only tagged one: two embedded "B", one tagged, gives all=2, tagged=1, so only the
// tagged one stays.
std::vector<FieldInfo> ResolveFields(std::vector<FieldInfo> direct, std::vector<EmbeddedField> embedded) {
  if (!embedded.empty()) {
    std::unordered_map<std::string, int> all, tagged;
    std::unordered_set<std::string> directNames;
    for (const FieldInfo& f : direct) {
      if (directNames.insert(f.name).second) {
        ++all[f.name];
        ++tagged[f.name];
      }
    }
    for (const EmbeddedField& c : embedded) {
      ++all[c.field.name];
      if (c.field.tag) ++tagged[c.field.name];
    }
    std::vector<FieldInfo> survivors;
    for (EmbeddedField& c : embedded) {
      if (all[c.field.name] <= 1 || (c.field.tag && tagged[c.field.name] == 1)) {
        FieldInfo f = std::move(c.field);
        f.tag = false;  // a name part counts only one level up
        f.index = c.index;
        survivors.push_back(std::move(f));
      }
    }
    for (FieldInfo& f : survivors) direct.push_back(std::move(f));
  }
  std::sort(direct.begin(), direct.end(), [](const FieldInfo& a, const FieldInfo& b) { return a.index < b.index; });
  return direct;
}

namespace {

// Yields ",\"name\":"; the leading comma lets the first member skip one byte instead of needing a
// second string.
std::string Fragment(std::string_view name, bool html) {
  std::string s = ",";
  AppendString(s, name, html);
  s.push_back(':');
  return s;
}

}  // namespace

StructTable::StructTable(std::string_view typeText, std::vector<FieldInfo> direct, std::vector<EmbeddedField> embedded)
    : typeText_(typeText), fields_(ResolveFields(std::move(direct), std::move(embedded))) {
  firstOfName_.resize(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    FieldInfo& f = fields_[i];
    f.json = Fragment(f.name, false);
    f.html = Fragment(f.name, true);
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // The first of duplicate names wins everywhere, so every lookup path agrees.
    firstOfName_[i] = exact_.emplace(fields_[i].name, i).second;
    folded_.emplace(base::unicode::ToLower(fields_[i].name), i);
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::string& name = fields_[i].name;
    // A raw name can be compared byte for byte with input keys: it is the first of its name and
    // holds no quote, backslash or control byte.
    const bool raw = firstOfName_[i] && FindQuoteBackslashControl(name.data(), name.size()) == name.size();
    // A size beyond any input makes every match fail.
    RawName r{name.data(), raw ? name.size() : std::numeric_limits<std::size_t>::max() / 2, {}, 0};
    // The frame holds the whole "\"name\":" token, and frameBits has one bit per frame byte; for
    // "id" that is 5 bytes, mask 0x1F.
    if (raw && name.size() <= kFrameName) {
      r.frame[0] = '"';
      std::memcpy(r.frame + 1, name.data(), name.size());
      r.frame[name.size() + 1] = '"';
      r.frame[name.size() + 2] = ':';
      r.frameBits = (1u << (name.size() + 3)) - 1;
    }
    names_.push_back(r);
  }
  nameCount_ = names_.size();
  // The key set is tried only for up to 32 fields; if New gives nothing, FindExact falls back to
  // exact_.
  if (fields_.size() <= 32) {
    std::vector<std::string_view> names;
    for (const FieldInfo& f : fields_) names.push_back(f.name);
    if (auto ks = simd::keyset::New(names)) keyset_ = std::make_unique<simd::keyset::KeySet>(std::move(*ks));
  }
}

StructTable::~StructTable() = default;

const FieldInfo* StructTable::FindExact(std::string_view key) const {
  if (keyset_) {
    std::size_t i = keyset_->Find(key);
    return i < fields_.size() ? &fields_[i] : nullptr;
  }
  auto it = exact_.find(key);
  return it == exact_.end() ? nullptr : &fields_[it->second];
}

// The thread_local buffer keeps lowercasing from allocating on each lookup.
const FieldInfo* StructTable::FindFolded(std::string_view key) const {
  thread_local std::string buf;
  buf.clear();
  base::unicode::AppendToLower(buf, key);
  auto it = folded_.find(buf);
  return it == folded_.end() ? nullptr : &fields_[it->second];
}

const FieldInfo* StructTable::FindSlow(std::string_view key, bool exact, std::size_t* hint) const {
  const FieldInfo* f = FindExact(key);
  if (!f && !exact) f = FindFolded(key);
  // The hint points just past the found field, so the next member is expected to be the following
  // field.
  if (f) *hint = static_cast<std::size_t>(f - fields_.data()) + 1;
  return f;
}

bool EncodeStruct(Enc& e, const StructTable& t, const void* record) {
  return EncodeContainer(e, '{', '}', [&] {
    bool first = true;
    const bool html = e.html();
    for (const FieldInfo& f : t.fields()) {
      if (f.omitempty && f.empty(record)) continue;
      // Marks the spot before the key fragment so a skipped value removes its key too.
      std::size_t mark = e.out.Len();
      const std::string& frag = html ? f.html : f.json;
      if (first) {
        e.out.Append(frag.data() + 1, frag.size() - 1);
      } else {
        e.out.Append(frag);
      }
      EncodeResult r = f.encode(e, record);
      if (r == EncodeResult::kOK) {
        first = false;
      } else if (r == EncodeResult::kSkip) {
        e.out.Truncate(mark);
      } else {
        return false;
      }
    }
    return true;
  });
}

bool DecodeStruct(Dec& d, std::string_view& in, const StructTable& t, void* record) {
  // A null leaves the record unchanged and consumes the four bytes.
  if (IsNull(in)) {
    in.remove_prefix(4);
    return true;
  }
  if (in.size() < 2 || in[0] != '{') return InputError(d, in, t.typeText());
  if (!Enter(d, in)) return false;
  return DecodeStructFrom(d, in, t, record, in, 0);
}

bool DecodeStructFrom(Dec& d, std::string_view& in, const StructTable& t, void* record, std::string_view start,
                      std::size_t done) {
  // With done > 0 the opening brace and some members were consumed earlier, and matching resumes
  // from that hint.
  if (done == 0) in.remove_prefix(1);
  const bool exact = d.has(ParseExactFieldNames);
  std::size_t hint = done;
  std::string keyBuf;
  std::string_view key;
  const FieldInfo* f = nullptr;  // found with the key already
  return DecodeMembersFrom(
      d, in, done == 0,
      [&](std::string_view& in, bool first) {
        f = t.MatchMember(in, first, &key, &hint);
        return f != nullptr;
      },
      [&](std::string_view& in) {
        // Members usually come in table order with plain keys: the expected name is
        // tried on the input first.
        f = t.MatchAt(in, &key, &hint);
        return f != nullptr || ReadKey(d, in, &key, &keyBuf);
      },
      [&](std::string_view& in) {
        // A field already found while matching the key is reused; otherwise the key is looked up
        // exactly, then case-folded unless exact names are required.
        if (!f) f = t.Find(key, exact, &hint);
        if (f) {
          if (f->decode(d, in, record)) return true;
          // Each failure path calls Leave to balance the Enter made in DecodeStruct before
          // returning false.
          Leave(d);
          return ContainerFailure(d, start, in, t.typeText(), key);
        }
        if (d.has(ParseRejectUnknownFields)) {
          Leave(d);
          return d.Fail(base::Errorf("json: unknown field {}", base::Quote(key)));
        }
        if (SkipValue(d, in)) return true;
        Leave(d);
        return false;
      });
}

}  // namespace encoding::json::internal
