/*
 * Prints and parses rates held as events per second. Printing multiplies the rate by the period's
 * length in seconds, writes that amount through Count, and then adds the label of the largest unit
 * the period reaches. Parsing splits at the first slash, reads the count with ParseCount and
 * divides it by the named unit's length in seconds. The JSON hooks use the codec's float numbers,
 * and the text hooks use the one-second text and ParseRate.
 */
#include "cli/human/rate.h"

#include <array>
#include <cmath>

#include "base/quote.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "cli/human/scan.h"
#include "encoding/json/json.h"

namespace cli::human {

namespace {

// Seconds of a span, whole seconds and the rest added separately for precision.
double seconds(Duration d) {
  std::int64_t ns = d.Nanoseconds();
  // Integer division and remainder both truncate toward zero, so -1.5 seconds becomes -1 + -0.5.
  return static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
}

struct PeriodUnit {
  std::string_view label;
  Duration length;
};

// The largest unit that the period reaches.
PeriodUnit unitOf(Duration p) {
  // Zero and negative periods fall through to "/ns", and the amount is then 0 or negative.
  if (p >= Week) return {"/w", Week};
  if (p >= Day) return {"/d", Day};
  if (p >= Hour) return {"/h", Hour};
  if (p >= Minute) return {"/m", Minute};
  if (p >= Second) return {"/s", Second};
  if (p >= Millisecond) return {"/ms", Millisecond};
  if (p >= Microsecond) return {"/µs", Microsecond};
  return {"/ns", Nanosecond};
}

struct RateUnit {
  std::string_view word;
  std::string_view exact[2];
  Duration length;
};
// Order matters because the first prefix match wins: "m" and "mi" find minute before millisecond,
// and millisecond needs "mil". Empty exact slots never match because an empty unit never reaches
// the search.
constexpr std::array<RateUnit, 8> kUnits{{
    {"week", {}, Week},
    {"day", {}, Day},
    {"hour", {}, Hour},
    {"minute", {}, Minute},
    {"second", {}, Second},
    {"millisecond", {"ms"}, Millisecond},
    {"microsecond", {"us", "µs"}, Microsecond},
    {"nanosecond", {"ns"}, Nanosecond},
}};

}  // namespace

std::string Rate::Text(Duration period) const {
  std::string s;
  AppendText(s, period);
  return s;
}

void Rate::AppendText(std::string& out, Duration period) const {
  // A non-finite rate prints as Count's text alone, with no unit.
  if (!std::isfinite(v_)) return Count(v_).AppendText(out);
  // The amount is per period, labelled with the largest unit the period reaches.
  PeriodUnit unit = unitOf(period);
  // The amount covers the whole period, not one unit of it: 15 per second over two minutes is
  // 1800, labelled "/m".
  double amount = v_ * seconds(period);
  Count(amount).AppendText(out);
  // A finite rate can still overflow here, for example 1e308 over a week, and then also gets no
  // unit.
  if (std::isfinite(amount)) out.append(unit.label);
}

std::string Rate::String() const { return Text(Second); }

std::string Rate::GoString() const { return "human.Rate(" + plainNumber(v_) + ")"; }

std::string Rate::Format(const Verb& verb, Duration period) const {
  switch (verb.verb) {
    case 'e':
    case 'f':
    case 'g':
      // The plain number verbs print the per-second value whatever the period.
      return plainNumber(v_, verb.verb);
    case 's':
      return Text(period);
    case 'v':
      return verb.sharp ? GoString() : Text(period);
    default:
      return fmt::format("%!{}(human.Rate={})", verb.verb, plainNumber(v_));
  }
}

RateFormatter Rate::Formatter(Duration period) const { return RateFormatter(*this, period); }

base::Error Rate::MarshalJSON(std::string* out) const { return encoding::json::Append(out, v_, 0); }
base::Error Rate::UnmarshalJSON(std::string_view json) {
  double v = v_;  // untouched on failure
  if (base::Error err = encoding::json::Unmarshal(json, &v)) return err;
  v_ = v;
  return {};
}

base::Error Rate::MarshalText(std::string* out) const {
  out->append(String());
  return {};
}

base::Error Rate::UnmarshalText(std::string_view text) {
  auto [r, err] = ParseRate(text);
  if (err) return err;
  *this = r;
  return {};
}

base::Result<Rate> ParseRate(std::string_view text) {
  std::string_view count = text, unit;
  // Only the first slash splits the text. Without a slash, the whole text is the count and the
  // unit is one second.
  if (auto slash = text.find('/'); slash != std::string_view::npos) {
    count = base::unicode::TrimLeftSpace(text.substr(0, slash));
    unit = base::unicode::TrimRightSpace(text.substr(slash + 1));
  }
  auto [c, err] = ParseCount(count);
  // ParseCount's own error is dropped, and the message quotes the whole input.
  if (err) return base::Errorf("malformed rate representation: {}", base::Quote(text));
  Duration length = Second;
  if (!unit.empty()) {
    const RateUnit* found = nullptr;
    for (const RateUnit& u : kUnits) {
      // The exact short forms are compared case-sensitively, so "MS" finds nothing.
      if (isFoldedPrefix(unit, u.word) || unit == u.exact[0] || unit == u.exact[1]) {
        found = &u;
        break;
      }
    }
    if (found == nullptr) return base::Errorf("malformed unit representation: {}", base::Quote(text));
    length = found->length;
  }
  double r = c.Float() / seconds(length);
  // An infinite quotient is an error only when the count itself was finite: 1e300/ns divides by
  // 1e-9 and overflows.
  if (std::isinf(r) && !std::isinf(c.Float())) {
    return base::Errorf("malformed rate representation: {}: {}", base::Quote(text), base::Wrap(base::ErrRange()));
  }
  return Rate(r);
}

}  // namespace cli::human
