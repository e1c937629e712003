// What a span records (logs, tags, attributes, baggage, measures), its orders and its
// text forms.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/io.h"
#include "base/quote.h"
#include "base/strconv.h"
#include "base/tabwriter.h"
#include "base/utf8.h"
#include "tracing/tracing.pb.h"

namespace tracing {

namespace {

// Accepts only ASCII digits, letters, ':' and '_'; every byte of a multi-byte UTF-8 character is
// 0x80 or above, so it is invalid.
bool ValidMeasureChar(unsigned char c) {
  return (c >= '0' && c <= '9') || c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

Timestamp ToTimestamp(base::Time t) { return Timestamp(t.UnixNanos()); }

// The first measure of that (already normalised) name, or nullptr.
Measure* FindMeasure(std::vector<Measure>& measures, std::string_view name) {
  // A linear scan. Observe and Increment add a name only when this finds none, so through them the
  // first match is the only one.
  for (Measure& m : measures) {
    if (m.Name == name) return &m;
  }
  return nullptr;
}

template <class T>
int CompareNumbers(T a, T b) {
  // Only operator< is used, so for std::array of bytes this is the lexicographic byte order.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Each run of invalid characters becomes one '_', or none when the valid text before it already
// ends in '_', and leading and trailing '_' are trimmed. For "latency ms/p99", the space gives
// "latency_", the '/' gives "ms_", and "p99" follows, giving "latency_ms_p99". "a_/b" gives "a_b",
// and an all-invalid name gives "".
std::string NormalizeMeasureName(std::string_view name) {
  std::size_t firstInvalid = 0;
  while (firstInvalid < name.size() && ValidMeasureChar(static_cast<unsigned char>(name[firstInvalid]))) firstInvalid++;
  if (firstInvalid == name.size()) return std::string(name);

  std::string out;
  out.reserve(name.size());
  std::size_t runStart = 0;
  for (std::size_t i = firstInvalid; i < name.size();) {
    if (ValidMeasureChar(static_cast<unsigned char>(name[i]))) {
      i++;
      continue;
    }
    // For the second of two adjacent invalid characters i equals runStart, so the pair adds only
    // one '_'.
    if (i > runStart) {
      out.append(name.substr(runStart, i - runStart));
      if (name[i - 1] != '_') out.push_back('_');
    }
    // A character of several bytes is one invalid character.
    std::size_t width = base::utf8::DecodeRune(name.substr(i)).size;
    i += width;
    runStart = i;
  }
  out.append(name.substr(runStart));

  std::size_t b = out.find_first_not_of('_');
  if (b == std::string::npos) return std::string();
  std::size_t e = out.find_last_not_of('_');
  return out.substr(b, e - b + 1);
}

bool Tag::Less(const Tag& o) const {
  if (Name != o.Name) return Name < o.Name;
  return Value < o.Value;
}

// Both ends are tested on the same name, so "__" itself counts, as does "___", while "_x_" does
// not.
bool Tag::IsSpecial() const {
  std::string_view n = Name;
  return n.size() >= 2 && n.starts_with("__") && n.ends_with("__");
}

bool Log::Less(const Log& o) const {
  if (Time != o.Time) return Time < o.Time;
  if (Key != o.Key) return Key < o.Key;
  return Value < o.Value;
}

bool Measure::Less(const Measure& o) const {
  if (Time != o.Time) return Time < o.Time;
  if (Name != o.Name) return Name < o.Name;
  return Value < o.Value;  // false whenever either is NaN
}

// Logs, tags and attributes are appended with no check for duplicates.
void Span::Log(base::Time time, std::string key, std::string value) {
  Logs.push_back(::tracing::Log{ToTimestamp(time), std::move(key), std::move(value)});
}

void Span::Tag(std::string name, std::string value) {
  Tags.push_back(::tracing::Tag{std::move(name), std::move(value)});
}

void Span::Add(std::string name, std::string value) {
  Attributes.push_back(::tracing::Tag{std::move(name), std::move(value)});
}

void Span::Bag(std::string name, std::string value) {
  // Only an identical name and value pair is skipped; the same name with another value adds a
  // second entry.
  for (const ::tracing::Tag& t : Context.Baggage) {
    if (t.Name == name && t.Value == value) return;
  }
  Context.Baggage.push_back(::tracing::Tag{std::move(name), std::move(value)});
}

void Span::Observe(base::Time time, std::string_view name, double value) {
  // Normalising first makes "a b" and "a/b" the same measure, "a_b".
  std::string n = NormalizeMeasureName(name);
  // An existing measure keeps its Type, so observing a name first made by Increment overwrites its
  // value while it stays INCREMENT.
  if (Measure* m = FindMeasure(Measures, n)) {
    m->Time = ToTimestamp(time);
    m->Value = value;
    return;
  }
  Measures.push_back(Measure{std::move(n), ToTimestamp(time), value, OBSERVATION});
}

void Span::Increment(base::Time time, std::string_view name, double delta) {
  std::string n = NormalizeMeasureName(name);
  if (Measure* m = FindMeasure(Measures, n)) {
    m->Time = ToTimestamp(time);
    m->Value += delta;
    return;
  }
  Measures.push_back(Measure{std::move(n), ToTimestamp(time), delta, INCREMENT});
}

::tracing::TraceContext Span::TraceContext() const {
  ::tracing::TraceContext tc;
  tc.TraceID = Context.TraceID;
  // The context carries this span's own ID, not Context.SpanID; NextTraceID and ParentTraceIDs are
  // not copied.
  tc.SpanID = ID;
  tc.Baggage = Context.Baggage;
  tc.TraceStartTime = Context.TraceStartTime;
  return tc;
}

// Tags are searched before baggage, and a missing name gives "", the same as a present name with
// an empty value.
std::string Span::Lookup(std::string_view name) const {
  for (const ::tracing::Tag& t : Tags) {
    if (t.Name == name) return t.Value;
  }
  for (const ::tracing::Tag& t : Context.Baggage) {
    if (t.Name == name) return t.Value;
  }
  return std::string();
}

bool Span::Less(const Span& o) const {
  // Byte-wise order of the identifiers is their order as big-endian numbers.
  if (int c = CompareNumbers(Context.TraceID.bytes, o.Context.TraceID.bytes)) return c < 0;
  if (Time != o.Time) return Time < o.Time;
  // Bits is big-endian, so this matches the byte order used for the trace ids above.
  return ID.Bits() < o.ID.Bits();
}

namespace {

// The "v" listing: the head line, then logs, measures and tags.
void AppendListing(std::string* out, const Span& s) {
  fmt::format_to(std::back_inserter(*out), "[{}/{}]: {} {} {}\n", s.Context.TraceID, s.ID, s.Time, s.Name, s.Duration);
  out->append("\nLOGS\n----\n");
  for (const Log& l : s.Logs) fmt::format_to(std::back_inserter(*out), "  {} - {} - {}\n", l.Time, l.Key, l.Value);
  out->append("\nMEASURES\n--------\n");
  for (const Measure& m : s.Measures) {
    fmt::format_to(std::back_inserter(*out), "  {} - {} - ", m.Time, m.Name);
    // 'g' with precision -1 gives the shortest text that reads back as the same double.
    base::AppendFloat(*out, m.Value, 'g', -1, 64);
    out->push_back('\n');
  }
  out->append("\nTAGS\n----\n");
  base::StringWriter tags;
  // The tab writer pads the name cells so the '=' signs line up; Flush must come before reading
  // tags, since cells are held until then.
  base::TabWriter tw(&tags, 0, 4, 2, ' ', 0);
  for (const Tag& t : s.Tags) tw.Write(fmt::format("  {}\t=\t{}\n", t.Name, t.Value));
  tw.Flush();
  out->append(tags.str());
}

// The dumps behind "%+v" (field names) and "%#v" (source syntax).
class Dumper {
 public:
  Dumper(std::string* out, bool source) : out_(out), source_(source) {}

  // A record's members by its field table, which lists the span records' members in
  // their order of declaration: "tracing.Name{Key:value, ...}" or "{Key:value ...}".
  template <encoding::proto::Record T>
  void Value(const T& r) {
    namespace ep = encoding::proto;
    // Source form prefixes the record's full name; the fold then writes every field in table
    // order, with a separator before each field after the first.
    if (source_) out_->append(ep::kDesc<T>.fullName);
    out_->push_back('{');
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((Separate(I), out_->append(ep::kField<T, I>.memberName), out_->push_back(':'), Value(ep::kField<T, I>.get(r))),
       ...);
    }(std::make_index_sequence<ep::kFieldCount<T>>{});
    out_->push_back('}');
  }
  template <class T>
  void Value(const std::optional<T>& v) {
    // An absent optional, such as a span without an Exchange, prints as nil or <nil>; a present
    // one is written behind '&'.
    if (!v) {
      out_->append(source_ ? "nil" : "<nil>");
      return;
    }
    out_->push_back('&');
    Value(*v);
  }
  template <class T>
  void Value(const std::vector<T>& v) {
    if (source_) {
      out_->append("[]");
      out_->append(TypeName<T>());
      out_->push_back('{');
    } else {
      out_->push_back('[');
    }
    for (std::size_t i = 0; i < v.size(); i++) {
      Separate(i);
      Value(v[i]);
    }
    out_->push_back(source_ ? '}' : ']');
  }
  // This is chosen over the vector template for bodies: {'o','k'} prints as []uint8{0x6f, 0x6b} in
  // source form and as [111 107] otherwise.
  void Value(const std::vector<std::uint8_t>& b) {
    if (source_) {
      out_->append("[]uint8{");
      for (std::size_t i = 0; i < b.size(); i++)
        fmt::format_to(std::back_inserter(*out_), "{}0x{:x}", i ? ", " : "", b[i]);
      out_->push_back('}');
    } else {
      out_->push_back('[');
      for (std::size_t i = 0; i < b.size(); i++) fmt::format_to(std::back_inserter(*out_), "{}{}", i ? " " : "", b[i]);
      out_->push_back(']');
    }
  }
  void Value(const std::string& s) {
    if (source_) {
      out_->append(base::Quote(s));
    } else {
      out_->append(s);
    }
  }
  template <class ID>
    requires std::is_same_v<ID, TraceID> || std::is_same_v<ID, SpanID>
  void Value(const ID& id) {
    out_->append(source_ ? id.GoString() : id.String());
  }
  void Value(const Timestamp& t) { Value(t.Nanos()); }
  void Value(const Duration& d) { Value(d.Nanos()); }
  void Value(Measure_Type v) { Value(static_cast<std::int64_t>(v)); }
  void Value(std::int64_t v) { fmt::format_to(std::back_inserter(*out_), "{}", v); }
  void Value(double v) { base::AppendFloat(*out_, v, 'g', -1, 64); }

 private:
  // What stands before the i-th member or element.
  void Separate(std::size_t i) {
    if (i) out_->append(source_ ? ", " : " ");
  }

  template <class T>
  static std::string_view TypeName() {
    // Any element type other than a record or TraceID fails to compile here.
    if constexpr (encoding::proto::Record<T>) {
      return encoding::proto::kDesc<T>.fullName;
    } else {
      static_assert(std::is_same_v<T, TraceID>);
      return "tracing.TraceID";
    }
  }

  std::string* out_;
  bool source_;
};

}  // namespace

void Span::Format(std::string* out, char verb, std::string_view flags) const {
  // Unknown verbs append nothing.
  switch (verb) {
    case 'd':
      out->append(Duration.String());
      return;
    case 's':
      out->append(Name);
      return;
    case 't':
      out->append(Time.String());
      return;
    case 'x':
      fmt::format_to(std::back_inserter(*out), "{}/{}", Context.TraceID, ID);
      return;
    case 'v':
      // With both flags, '#' wins and the source-syntax dump is chosen.
      if (flags.find('#') != std::string_view::npos || flags.find('+') != std::string_view::npos) {
        out->push_back('&');
        Dumper(out, flags.find('#') != std::string_view::npos).Value(*this);
        return;
      }
      AppendListing(out, *this);
      return;
    default:
      return;
  }
}

}  // namespace tracing
