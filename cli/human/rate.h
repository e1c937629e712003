// Rate: events per second, printed as a compact count per period, "15K/s", "900/m".
//
// Rates and their formatters are plain values, not synchronised: a const one may be read
// from any thread.
#pragma once

#include <fmt/format.h>

#include <compare>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "cli/human/count.h"
#include "cli/human/duration.h"
#include "cli/human/verbs.h"

namespace cli::human {

class RateFormatter;

class Rate {
 public:
  static constexpr std::string_view kTypeText = "human.Rate";

  constexpr Rate() = default;
  constexpr explicit Rate(double perSecond) : v_(perSecond) {}
  constexpr double Float() const { return v_; }

  // The period picks the largest unit it reaches ("/w", "/d", "/h", "/m", "/s", "/ms",
  // "/µs", "/ns"); the text is the amount per that unit as a Count, then the unit. A
  // non-finite amount has no unit.
  std::string Text(Duration period) const;
  // Appends Text(period) to out.
  void AppendText(std::string& out, Duration period = Second) const;
  // Text of one second.
  std::string String() const;
  // "human.Rate(15)".
  std::string GoString() const;
  // The text for one verb with the given period (see verbs.h); "d" is not a verb of
  // rates and prints "%!d(human.Rate=15)".
  std::string Format(const Verb& verb, Duration period = Second) const;
  RateFormatter Formatter(Duration period) const;

  // A plain JSON number of events per second.
  base::Error MarshalJSON(std::string* out) const;
  base::Error UnmarshalJSON(std::string_view json);
  base::Error MarshalText(std::string* out) const;
  base::Error UnmarshalText(std::string_view text);

  friend constexpr auto operator<=>(const Rate&, const Rate&) = default;

 private:
  double v_ = 0;
};

// A Rate formatted per a fixed period.
class RateFormatter {
 public:
  RateFormatter(Rate r, Duration period) : r_(r), period_(period) {}
  std::string Format(const Verb& verb) const { return r_.Format(verb, period_); }

 private:
  Rate r_;
  Duration period_;
};

// "15K/s" -> 15000, "900/m" -> 15, "15" -> 15, "2/ms" -> 2000. The unit after "/" is a
// case-insensitive prefix of week, day, hour, minute, second, millisecond, microsecond or
// nanosecond (first match), or exactly "ms", "us", "µs", "ns". Errors:
//   malformed rate representation: "x/s"
//   malformed unit representation: "15/seconds"
base::Result<Rate> ParseRate(std::string_view text);

}  // namespace cli::human

template <>
struct fmt::formatter<cli::human::Rate> : cli::human::VerbFormatter<cli::human::Rate> {};
template <>
struct fmt::formatter<cli::human::RateFormatter> : cli::human::VerbFormatter<cli::human::RateFormatter> {};
