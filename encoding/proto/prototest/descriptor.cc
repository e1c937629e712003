/*
 * Decompresses and decodes the file descriptor a package registers, then compares a record's field
 * table or an enum's value table against the matching entry in it, giving one text per difference.
 * ParseCompressed runs Gunzip and then decodes the bytes into the pb descriptor records. Check and
 * CheckEnum find the entry by its index path, then compare it item by item. A Report puts the
 * subject in front of each difference, and the camel-case helpers give the default member and JSON
 * names that the comparisons fall back on.
 */
#include "encoding/proto/prototest/descriptor.h"

#include <zlib.h>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/quote.h"

namespace encoding::proto::prototest {

// Built on the first call and shared by every later call.
const PackageErrors& pb::Package::Errors() {
  static const PackageErrors errors;
  return errors;
}

base::Result<std::string> Gunzip(std::string_view compressed) {
  z_stream z{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib
  // stream.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return base::New("gunzip: cannot start");
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  int rc = Z_OK;
  // Each round inflates into a 4096-byte chunk and appends only the part that was filled, as
  // measured by what is left in avail_out.
  while (rc == Z_OK) {
    char buf[4096];
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // Anything short of Z_STREAM_END fails, and the output gathered so far is dropped. Z_BUF_ERROR
  // means the input ran out before the stream ended; any other code counts as corrupt.
  if (rc != Z_STREAM_END) return base::Errorf("gunzip: {}", rc == Z_BUF_ERROR ? "truncated stream" : "corrupt stream");
  return out;
}

base::Result<pb::FileDescriptorProto> ParseCompressed(std::string_view compressed) {
  auto [bytes, err] = Gunzip(compressed);
  // A gunzip error and a decode error are both returned unchanged.
  if (err) return err;
  pb::FileDescriptorProto file;
  if (base::Error e = file.Unmarshal(bytes)) return e;
  return file;
}

namespace {
// Underscores dropped, the letter after each one upper-cased, and the first as asked.
std::string Camel(std::string_view name, bool upperFirst) {
  std::string out;
  bool up = upperFirst;
  // "trace_id" gives "TraceId" with upperFirst and "traceId" without it. Repeated or trailing
  // underscores are dropped, and only the next letter is raised.
  for (char c : name) {
    if (c == '_') {
      up = true;
      continue;
    }
    out.push_back(up ? base::ascii::ToUpper(c) : c);
    up = false;
  }
  return out;
}
}  // namespace

std::string UpperCamel(std::string_view name) { return Camel(name, true); }
std::string LowerCamel(std::string_view name) { return Camel(name, false); }

namespace detail {
namespace {

// The message or enum container at path, and its full name; nullptr when there is none.
const pb::DescriptorProto* MessageAt(const pb::FileDescriptorProto& file, std::span<const int> path,
                                     std::string* fullName) {
  *fullName = file.Package;
  const std::vector<pb::DescriptorProto>* level = &file.MessageType;
  const pb::DescriptorProto* m = nullptr;
  // Each index picks among the current level's messages, then descends into that message's nested
  // types. Path {2, 1} in package "p" names the second nested type of the third top-level message,
  // "p.Outer.Inner". An empty path leaves m null.
  for (int i : path) {
    if (i < 0 || static_cast<std::size_t>(i) >= level->size()) return nullptr;
    m = &(*level)[static_cast<std::size_t>(i)];
    fullName->append(".").append(m->Name);
    level = &m->NestedType;
  }
  return m;
}

// An empty string and a null pointer both print "none", so an option absent on both sides compares
// equal.
std::string Text(std::string_view s) { return s.empty() ? "none" : base::Quote(s); }
std::string Text(const char* s) { return s ? Text(std::string_view(s)) : "none"; }
std::string Or(const std::string& s, std::string fallback) { return s.empty() ? fallback : s; }

// Collects differences about one subject.
class Report {
 public:
  Report(std::vector<std::string>& out, std::string subject) : out_(out), subject_(std::move(subject)) {}
  template <class A, class B>
  void Differ(std::string_view what, const A& inDescriptor, const B& inTable) {
    // Records nothing when the values are equal; both values must support != and be formattable by
    // fmt.
    if (inDescriptor != inTable) {
      out_.push_back(
          fmt::format("{}: {} is {} in the descriptor, {} in the table", subject_, what, inDescriptor, inTable));
    }
  }
  void Add(std::string_view text) { out_.push_back(fmt::format("{}: {}", subject_, text)); }

 private:
  std::vector<std::string>& out_;
  std::string subject_;
};

// An enum is registered under its parents' names and its own joined by "_":
// ".tracing.Measure.Type" is "tracing.Measure_Type".
std::string RegisteredEnumName(const std::string& package, std::string typeName) {
  // Starts past the package and its dot, so the package's own dots stay. The caller has already
  // stripped the leading dot.
  for (std::size_t i = package.size() + 1; i < typeName.size(); i++) {
    if (typeName[i] == '.') typeName[i] = '_';
  }
  return typeName;
}

void CheckField(Report& r, const std::string& package, const pb::DescriptorProto& message,
                const pb::FieldDescriptorProto& d, const FieldFacts& f) {
  r.Differ("the name", d.Name, std::string(f.name));
  std::string defaultJSON = LowerCamel(d.Name);
  // When neither side names a JSON name, both sides use the lower-camel default and agree.
  r.Differ("the JSON name", Or(d.JSONName, defaultJSON), f.jsonName ? std::string(f.jsonName) : defaultJSON);
  // The table gives only 3 (repeated) or 1 (optional), so a descriptor label of 2 always differs.
  r.Differ("the label", d.Label, f.repeated ? 3 : 1);
  r.Differ("proto3 optional", d.Proto3Optional.value_or(false), f.optional);
  std::string typeName = d.TypeName.empty() ? "" : d.TypeName.substr(1);
  if (f.type == Type::kEnum) typeName = RegisteredEnumName(package, typeName);
  // A map field's descriptor type is an entry message nested in this message. The entry is found
  // by name suffix and the map_entry option, with the last match winning. Its second field's type
  // is compared with the table's mapped type.
  if (f.map) {
    const pb::DescriptorProto* entry = nullptr;
    for (const auto& n : message.NestedType) {
      if (typeName.ends_with("." + n.Name) && n.Options.MapEntry.value_or(false)) entry = &n;
    }
    if (entry == nullptr || entry->Field.size() != 2) {
      r.Add(fmt::format("the map entry {} is missing", base::Quote(typeName)));
    } else {
      r.Differ("the map value", entry->Field[1].TypeName, "." + f.typeName);
    }
  } else {
    r.Differ("the type", d.Type, static_cast<int>(f.type));
    r.Differ("the type name", typeName, f.typeName);
  }
  const pb::FieldOptions& o = d.Options;
  r.Differ("the member", Or(o.Member, UpperCamel(d.Name)), std::string(f.member));
  r.Differ("the JSON key", Text(o.JSONTag), Text(f.json));
  // Nullable is compared only on message, map or custom fields, where it defaults to true. Setting
  // it on any other field is reported.
  if (f.message || f.map || !f.customType.empty()) {
    r.Differ("nullable", o.Nullable.value_or(true), f.nullable);
  } else if (o.Nullable) {
    r.Add("nullable is set on a field that holds no record");
  }
  r.Differ("the custom type", Text(o.CustomType), Text(f.customType));
  r.Differ("the cast type", Text(o.CastType), Text(f.castType));
}

}  // namespace

std::vector<std::string> Check(const pb::FileDescriptorProto& file, const RecordFacts& record) {
  std::vector<std::string> out;
  Report r(out, std::string(record.fullName));
  std::string fullName;
  const pb::DescriptorProto* m = MessageAt(file, record.path, &fullName);
  if (m == nullptr) {
    r.Add(fmt::format("no message at its index path in {}", file.Name));
    return out;
  }
  r.Differ("the full name", fullName, std::string(record.fullName));
  r.Differ("the equality option", m->Options.Equal.value_or(false), record.equal);
  // Each table field is matched by number, and the last descriptor field with that number wins.
  // Unmatched fields are reported and skipped.
  for (const FieldFacts& f : record.fields) {
    const pb::FieldDescriptorProto* d = nullptr;
    for (const auto& candidate : m->Field) {
      if (candidate.Number == f.number) d = &candidate;
    }
    if (d == nullptr) {
      r.Add(fmt::format("field {} ({}) is not in the descriptor", f.number, f.member));
      continue;
    }
    Report fr(out, fmt::format("{} field {} ({})", record.fullName, f.number, f.member));
    CheckField(fr, file.Package, *m, *d, f);
  }
  // The reverse pass reports descriptor fields that the table lacks.
  for (const auto& d : m->Field) {
    bool found = false;
    for (const FieldFacts& f : record.fields) found = found || f.number == d.Number;
    if (!found) r.Add(fmt::format("field {} ({}) is not in the table", d.Number, d.Name));
  }
  return out;
}

std::vector<std::string> CheckEnum(const pb::FileDescriptorProto& file, std::string_view fullName,
                                   std::span<const int> path,
                                   const std::vector<std::pair<std::string_view, std::int32_t>>& values) {
  std::vector<std::string> out;
  Report r(out, std::string(fullName));
  // A nested enum is registered under its parents' names and its own joined by "_".
  std::string name = file.Package + ".";
  const std::vector<pb::EnumDescriptorProto>* enums = &file.EnumType;
  const std::vector<pb::DescriptorProto>* level = &file.MessageType;
  // Every index but the last walks through messages, adding each parent's name and "_". The last
  // index picks among the final parent's enums, or among the file's top-level enums when the path
  // has a single element.
  for (std::size_t i = 0; i + 1 < path.size(); i++) {
    if (path[i] < 0 || static_cast<std::size_t>(path[i]) >= level->size()) {
      enums = nullptr;
      break;
    }
    const pb::DescriptorProto& parent = (*level)[static_cast<std::size_t>(path[i])];
    name.append(parent.Name).append("_");
    enums = &parent.EnumType;
    level = &parent.NestedType;
  }
  if (path.empty() || enums == nullptr || path.back() < 0 || static_cast<std::size_t>(path.back()) >= enums->size()) {
    r.Add(fmt::format("no enum at its index path in {}", file.Name));
    return out;
  }
  const pb::EnumDescriptorProto& e = (*enums)[static_cast<std::size_t>(path.back())];
  r.Differ("the registered name", name + e.Name, std::string(fullName));
  r.Differ("the number of values", e.Value.size(), values.size());
  // Values are compared pairwise in order, up to the shorter count, so reordered values are
  // reported even when the counts agree.
  for (std::size_t i = 0; i < std::min(e.Value.size(), values.size()); i++) {
    r.Differ(fmt::format("value {}", i), fmt::format("{} = {}", e.Value[i].Name, e.Value[i].Number),
             fmt::format("{} = {}", values[i].first, values[i].second));
  }
  return out;
}

}  // namespace detail
}  // namespace encoding::proto::prototest
