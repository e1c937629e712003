// Count: a plain quantity printed compactly, "9999", "12.3K", "1.23M".
//
// A Count is a plain value, not synchronised: a const one may be read from any thread.
#pragma once

#include <fmt/format.h>

#include <compare>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "cli/human/verbs.h"

namespace cli::human {

class Count {
 public:
  static constexpr std::string_view kTypeText = "human.Count";

  constexpr Count() = default;
  constexpr explicit Count(double v) : v_(v) {}
  constexpr double Float() const { return v_; }

  // ftoa with K (from 10000), M, G, T or P; non-finite values without a suffix.
  std::string String() const;
  // Appends String() to out.
  void AppendText(std::string& out) const;
  // "human.Count(12345)".
  std::string GoString() const;
  // The text for one verb (see verbs.h).
  std::string Format(const Verb& verb) const;

  // A plain JSON number; NaN and infinities are not JSON numbers and fail.
  base::Error MarshalJSON(std::string* out) const;
  base::Error UnmarshalJSON(std::string_view json);
  base::Error MarshalText(std::string* out) const;
  base::Error UnmarshalText(std::string_view text);

  friend constexpr auto operator<=>(const Count&, const Count&) = default;

 private:
  double v_ = 0;
};

// "1.5K" -> 1500, "10 K" -> 10000, "2k" -> 2000, "1e3" -> 1000. Errors:
//   malformed count representation: "1Ki"
//   malformed count representation: "K": strconv.ParseFloat: parsing "K": invalid syntax
base::Result<Count> ParseCount(std::string_view text);

// The shortest text of v that reads back exactly, in the given notation ('e', 'f', 'g').
std::string plainNumber(double v, char notation = 'g');

}  // namespace cli::human

template <>
struct fmt::formatter<cli::human::Count> : cli::human::VerbFormatter<cli::human::Count> {};
