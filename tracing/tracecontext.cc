/*
 * Formats and parses the two W3C trace-context header values and links them to TraceContext.
 * FormatTraceparent and FormatTracestate turn ids and baggage into text, and ParseTraceparent and
 * ParseTracestate read it back through the one Split helper. The TraceContext setters parse into a
 * local value and assign only on success, so a failed parse leaves the record as it was. Set
 * builds a fresh record from the header and moves it in whole, and WriteTo writes only for a
 * non-zero trace id.
 */
#include "tracing/tracecontext.h"

#include <algorithm>

#include "base/hex.h"
#include "base/quote.h"
#include "base/strconv.h"
#include "base/url.h"

namespace tracing {

namespace {

// Cuts text at every sep and calls each(piece, index) until it returns an error. The
// empty text has no pieces; a separator at the very end gives no empty last piece.
template <class Each>
base::Error Split(std::string_view text, char sep, Each each) {
  int index = 0;
  while (!text.empty()) {
    std::size_t cut = text.find(sep);
    std::string_view piece = text.substr(0, cut);
    // index counts pieces from 0 so callers can switch on position; an empty piece between two
    // separators is still passed, so "a,,b" gives three pieces.
    if (base::Error err = each(piece, index++)) return err;
    // Without this break, remove_prefix(npos + 1) would remove nothing, since npos + 1 wraps to 0,
    // and the loop would never end.
    if (cut == std::string_view::npos) break;
    // After "a," loses "a," the text is empty and the loop stops, which is why a trailing
    // separator gives no empty piece.
    text.remove_prefix(cut + 1);
  }
  return {};
}

// An empty name passes because all_of over an empty range is true; it is then written as "=value".
bool ValidTracestateName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '*' || c == '/';
  });
}

bool NeedsEscape(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    // The cast makes high bytes compare as large values instead of negative ones; 0x7f itself is
    // not escaped.
    auto b = static_cast<unsigned char>(c);
    return b < 0x21 || b > 0x7f || c == ',' || c == '=';
  });
}

}  // namespace

std::string FormatTraceparent(std::uint8_t flags, const TraceID& traceID, const SpanID& spanID) {
  std::string out;
  // Two hex digits per byte: "00-", 32 trace-id digits, "-", 16 span-id digits, "-" and 2 flag
  // digits make 55.
  out.reserve(55);
  out.append("00-");
  base::hex::Append(out, traceID.bytes.data(), traceID.bytes.size());
  out.push_back('-');
  base::hex::Append(out, spanID.bytes.data(), spanID.bytes.size());
  out.push_back('-');
  base::hex::Append(out, &flags, 1);
  return out;
}

std::string FormatTracestate(const std::vector<Tag>& tags) {
  if (tags.empty()) return {};
  std::size_t room = 0;
  // The 2 covers "=" and ","; this is only a size hint, since an escaped value can be longer.
  for (const Tag& t : tags) room += t.Name.size() + t.Value.size() + 2;
  // Sorting pointers leaves the caller's vector in its order, and stable_sort keeps equal tags in
  // input order.
  std::vector<const Tag*> sorted;
  sorted.reserve(tags.size());
  for (const Tag& t : tags) sorted.push_back(&t);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Tag* a, const Tag* b) { return a->Less(*b); });

  std::string out;
  out.reserve(room);
  for (const Tag* t : sorted) {
    // Names are dropped after sorting, so the comma depends on whether anything has been written
    // yet, not on position.
    if (!ValidTracestateName(t->Name)) continue;
    if (!out.empty()) out.push_back(',');
    out.append(t->Name);
    out.push_back('=');
    if (NeedsEscape(t->Value)) {
      out.append(base::QueryEscape(t->Value));
    } else {
      out.append(t->Value);
    }
  }
  return out;
}

base::Result<Traceparent> ParseTraceparent(std::string_view text) {
  Traceparent tp;
  base::Error err = Split(text, '-', [&](std::string_view part, int index) -> base::Error {
    switch (index) {
      case 0:
        // The message quotes the whole input. "-abc" fails here because the first piece is empty.
        if (part != "00") return base::Errorf("unsupported traceparent version: {}", base::Quote(text));
        return {};
      case 1:
        return tp.traceID.UnmarshalText(part);
      case 2:
        return tp.spanID.UnmarshalText(part);
      case 3: {
        // Base 16 with 8 bits rejects "100" as out of range and an empty piece as bad syntax.
        auto [flags, ferr] = base::ParseUint(part, 16, 8);
        if (ferr) return ferr;
        tp.flags = static_cast<std::uint8_t>(flags);
        return {};
      }
      default:
        // A fifth piece is reported only if the first four parsed; an earlier failure is returned
        // first.
        return base::Errorf("too many parts in traceparent value: {}", base::Quote(text));
    }
  });
  if (err) return err;
  return tp;
}

base::Result<std::vector<Tag>> ParseTracestate(std::string_view text) {
  std::vector<Tag> tags;
  base::Error err = Split(text, ',', [&](std::string_view member, int) -> base::Error {
    Tag tag;
    // A member without "=" gets an empty value, and "a=" also ends with an empty value, because
    // Split gives no empty last piece.
    base::Error merr = Split(member, '=', [&](std::string_view part, int index) -> base::Error {
      if (index == 0) {
        tag.Name.assign(part);
      } else if (index == 1) {
        tag.Value.assign(part);
      } else {
        return base::Errorf("too many parts in tracestate key-value pair: {}", base::Quote(text));
      }
      return {};
    });
    if (merr) return merr;
    // A tag is kept only after its member parsed; any error discards the whole list.
    tags.push_back(std::move(tag));
    return {};
  });
  if (err) return err;
  return tags;
}

// The flags are always written as 1; parsed flags are not stored in TraceContext.
std::string TraceContext::Traceparent() const { return FormatTraceparent(1, TraceID, SpanID); }

std::string TraceContext::Tracestate() const { return FormatTracestate(Baggage); }

base::Error TraceContext::SetTraceparent(std::string_view text) {
  auto [tp, err] = ParseTraceparent(text);
  if (err) return err;
  // tp.flags is dropped here.
  TraceID = tp.traceID;
  SpanID = tp.spanID;
  return {};
}

base::Error TraceContext::SetTracestate(std::string_view text) {
  auto [tags, err] = ParseTracestate(text);
  if (err) return err;
  Baggage = std::move(tags);
  return {};
}

base::Error TraceContext::AddTracestate(std::string_view text) {
  auto [tags, err] = ParseTracestate(text);
  if (err) return err;
  // Existing tags are not merged, so duplicates stay; Tracestate sorts them on output.
  Baggage.insert(Baggage.end(), std::make_move_iterator(tags.begin()), std::make_move_iterator(tags.end()));
  return {};
}

namespace {
// The first value under exactly that key, or nullptr.
const std::string* FirstValue(const base::http::Header& header, std::string_view key) {
  // The key is matched exactly, so "traceparent" is not found under "Traceparent".
  auto it = header.map().find(std::string(key));
  if (it == header.map().end() || it->second.empty()) return nullptr;
  return &it->second.front();
}
}  // namespace

base::Error TraceContext::Set(const base::http::Header& header) {
  ::tracing::TraceContext fresh;
  // Starting from a default record resets every field the headers do not carry, such as
  // NextTraceID and TraceStartTime.
  if (const std::string* tp = FirstValue(header, kTraceparentHeader)) {
    // Returning before the assignment keeps *this unchanged.
    if (base::Error err = fresh.SetTraceparent(*tp)) return err;
  }
  if (const std::string* ts = FirstValue(header, kTracestateHeader)) {
    // A bad trace-state value is dropped: the baggage stays empty.
    base::Ignore(fresh.SetTracestate(*ts));
  }
  *this = std::move(fresh);
  return {};
}

void TraceContext::WriteTo(base::http::Header& header) const {
  if (TraceID.IsZero()) return;
  header.map()[std::string(kTraceparentHeader)] = {Traceparent()};
  std::string ts = Tracestate();
  // An empty trace state leaves any existing Tracestate entry in place.
  if (!ts.empty()) header.map()[std::string(kTracestateHeader)] = {std::move(ts)};
}

}  // namespace tracing
