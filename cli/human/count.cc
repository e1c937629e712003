/*
 * Formats a Count compactly, by verb and as JSON or text, and parses the compact text back.
 * AppendText picks one suffix by magnitude and leaves rounding to appendFtoa; ParseCount splits a
 * trailing run of letters off as the unit, so "12.3K" reads back as 12300. The unmarshal methods
 * assign only after a parse succeeds.
 */
#include "cli/human/count.h"

#include <cmath>

#include "base/quote.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "cli/human/scan.h"
#include "encoding/json/json.h"

namespace cli::human {

std::string plainNumber(double v, char notation) { return base::FormatFloat(v, notation, -1, 64); }

std::string Count::String() const {
  std::string s;
  AppendText(s);
  return s;
}

void Count::AppendText(std::string& out) const {
  // Non-finite values skip the suffix tests, which would otherwise file +Inf under P.
  if (!std::isfinite(v_)) return appendFtoa(out, v_, 1);
  double m = std::fabs(v_);
  const char* suffix = "";
  double scale = 1;
  // The suffix is chosen before rounding, so 999999 prints "1000K", not "1M"; K starts at 10000,
  // so 9999 stays "9999".
  if (m >= 1e15) {
    suffix = "P", scale = 1e15;
  } else if (m >= 1e12) {
    suffix = "T", scale = 1e12;
  } else if (m >= 1e9) {
    suffix = "G", scale = 1e9;
  } else if (m >= 1e6) {
    suffix = "M", scale = 1e6;
  } else if (m >= 10000) {
    suffix = "K", scale = 1000;
  }
  appendFtoa(out, v_, scale);
  out.append(suffix);
}

std::string Count::GoString() const { return "human.Count(" + plainNumber(v_) + ")"; }

std::string Count::Format(const Verb& verb) const {
  switch (verb.verb) {
    case 'd':
      // Rounds half away from zero first, so -2.5 prints "-3".
      return ftoa(std::round(v_), 1);
    case 'e':
    case 'f':
    case 'g':
      return plainNumber(v_, verb.verb);
    case 's':
      return String();
    case 'v':
      return verb.sharp ? GoString() : String();
    default:
      return fmt::format("%!{}(human.Count={})", verb.verb, plainNumber(v_));
  }
}

base::Error Count::MarshalJSON(std::string* out) const { return encoding::json::Append(out, v_, 0); }
base::Error Count::UnmarshalJSON(std::string_view json) {
  double v = v_;  // untouched on failure
  if (base::Error err = encoding::json::Unmarshal(json, &v)) return err;
  v_ = v;
  return {};
}

base::Error Count::MarshalText(std::string* out) const {
  out->append(String());
  return {};
}

base::Error Count::UnmarshalText(std::string_view text) {
  auto [c, err] = ParseCount(text);
  if (err) return err;
  *this = c;
  return {};
}

namespace {

// Splits after the last character that is not a letter; a text of letters only is all
// number.
void parseUnit(std::string_view text, std::string_view* number, std::string_view* unit) {
  // Walks back rune by rune: in "10 K" the K is dropped and the space stops the walk, giving
  // number "10" and unit "K"; "inf" is all letters and goes whole to ParseFloat.
  std::string_view s = text;
  while (!s.empty()) {
    auto d = base::utf8::DecodeLastRune(s);
    if (!base::unicode::IsLetter(d.rune)) {
      *number = base::unicode::TrimRightSpace(s);
      *unit = text.substr(s.size());
      return;
    }
    s.remove_suffix(d.size);
  }
  *number = text;
  *unit = {};
}

}  // namespace

base::Result<Count> ParseCount(std::string_view text) {
  std::string_view number, unit;
  parseUnit(text, &number, &unit);
  double mult = 1;
  if (!unit.empty()) {
    // A unit longer than one letter, such as "Ki", switches on '\0' and fails; lower-case m means
    // mega.
    switch (unit.size() == 1 ? unit[0] : '\0') {
      case 'K':
      case 'k':
        mult = 1e3;
        break;
      case 'M':
      case 'm':
        mult = 1e6;
        break;
      case 'G':
      case 'g':
        mult = 1e9;
        break;
      case 'T':
      case 't':
        mult = 1e12;
        break;
      case 'P':
      case 'p':
        mult = 1e15;
        break;
      default:
        return base::Errorf("malformed count representation: {}", base::Quote(text));
    }
  }
  auto [v, err] = base::ParseFloat(number, 64);
  if (err) return base::Errorf("malformed count representation: {}: {}", base::Quote(text), base::Wrap(err));
  double r = v * mult;
  // Catches overflow that only the scaling causes, such as 1e308 times 1e3; a parsed infinity
  // passes.
  if (std::isinf(r) && !std::isinf(v)) {
    return base::Errorf("malformed count representation: {}: {}", base::Quote(text), base::Wrap(base::ErrRange()));
  }
  return Count(r);
}

}  // namespace cli::human
