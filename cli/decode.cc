/*
 * Implements the non-template value decoders that the header's templates pick from. Each decoder
 * first requires exactly one text through assertArgumentCount, then parses it with a base parser.
 * It writes through the untyped field pointer only when parsing succeeds, so a failed decode
 * leaves the field's old value in place. Time values are tried against a fixed list of layouts,
 * and the first one that parses wins. The integer helpers parse into 64-bit results, range-checked
 * against the target width; the header templates then narrow them.
 */
#include "cli/decode.h"

#include <array>

#include "base/duration.h"
#include "base/quote.h"
#include "base/strconv.h"
#include "cli/function.h"

namespace cli {

// The Usage error carries a null command so that withCommand can attach one later. For example,
// values {"a","b"} with count 1 gives "too many arguments, expected 1 but got 2", and an empty
// vector gives "not enough arguments".
base::Error assertArgumentCount(const std::vector<std::string>& values, std::size_t count) {
  if (values.size() < count) {
    return base::Make<Usage>(nullptr,
                             base::Errorf("not enough arguments, expected {} but got {}", count, values.size()));
  }
  if (values.size() > count) {
    return base::Make<Usage>(nullptr, base::Errorf("too many arguments, expected {} but got {}", count, values.size()));
  }
  // A default-constructed Error means success, and callers test it with a plain if.
  return {};
}

base::Error decodeDuration(void* field, const std::vector<std::string>& values) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  // The returned err shadows nothing outside, and d is assigned to the field only on the success
  // path below.
  auto [d, err] = base::ParseDuration(values[0]);
  if (err) return err;
  *static_cast<std::chrono::nanoseconds*>(field) = d;
  return {};
}

base::Result<base::Time> parseTimeValue(std::string_view text) {
  // The order decides which layout claims an ambiguous text. Layouts without a year, such as the
  // kitchen and stamp forms, give year 0; for example, "3:04PM" becomes 0000-01-01T15:04:00Z.
  static constexpr std::array<std::string_view, 15> kLayouts = {
      base::kANSIC,   base::kUnixDate, base::kRubyDate,   base::kRFC822,     base::kRFC822Z,
      base::kRFC850,  base::kRFC1123,  base::kRFC1123Z,   base::kRFC3339,    base::kRFC3339Nano,
      base::kKitchen, base::kStamp,    base::kStampMilli, base::kStampMicro, base::kStampNano,
  };
  for (auto layout : kLayouts) {
    auto [t, err] = base::ParseTime(layout, text);
    if (!err) return t;
  }
  // Reached only when every layout fails. The per-layout errors are discarded, and the message
  // quotes the whole input.
  return base::Errorf("malformed time value: {}", base::Quote(text));
}

base::Error decodeTime(void* field, const std::vector<std::string>& values) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  auto [t, err] = parseTimeValue(values[0]);
  if (err) return err;
  *static_cast<base::Time*>(field) = t;
  return {};
}

base::Error decodeBool(void* field, const std::vector<std::string>& values) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  auto [b, err] = base::ParseBool(values[0]);
  if (err) return err;
  *static_cast<bool*>(field) = b;
  return {};
}

base::Error decodeString(void* field, const std::vector<std::string>& values) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  *static_cast<std::string*>(field) = values[0];
  return {};
}

base::Error decodeFloat32(void* field, const std::vector<std::string>& values) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  // Passing 32 makes the range check apply to float rather than double, so "1e39" is rejected here
  // instead of overflowing in the cast below.
  auto [f, err] = base::ParseFloat(values[0], 32);
  if (err) return err;
  *static_cast<float*>(field) = static_cast<float>(f);
  return {};
}

base::Error decodeFloat64(void* field, const std::vector<std::string>& values) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  auto [f, err] = base::ParseFloat(values[0], 64);
  if (err) return err;
  *static_cast<double*>(field) = f;
  return {};
}

namespace detail {

// bits is the target width (sizeof(T)*8), so the range check happens here, before narrowing; for
// example, "128" for an 8-bit type fails as out of range. Base 0 lets the prefix choose the radix:
// 0x, 0o, 0b, or a leading 0 for octal.
base::Result<std::int64_t> parseSigned(const std::vector<std::string>& values, int bits) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  return base::ParseInt(values[0], 0, bits);
}

// The same scheme applies to unsigned types; for example, "256" fails for an 8-bit type, and "-1"
// is a syntax error rather than a wrap-around.
base::Result<std::uint64_t> parseUnsigned(const std::vector<std::string>& values, int bits) {
  if (auto err = assertArgumentCount(values, 1)) return err;
  return base::ParseUint(values[0], 0, bits);
}

}  // namespace detail

}  // namespace cli
