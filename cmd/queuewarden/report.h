// The "inspect" report: one fixed-layout block per director, with sort keys shown as
// hexadecimal numbers (and the time one of their halves holds, where it is recent) and
// times in UTC with their distance to now.
//
// Plain values and functions without state: safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include <fmt/format.h>

#include "base/time.h"
#include "tolvane/api/ordering.h"
#include "tolvane/job/ordering/sort_key.h"

namespace queuewarden {

// Whether n nanoseconds after the Unix epoch is a positive count within 365 days of
// now, either way.
bool isTimestamp(std::int64_t n);
bool isTimestamp(std::int64_t n, const base::Time& now);

// A point in time as the report shows it: "0" for the zero time, else the UTC time to
// the second and its distance to now: "(1h0m0s ago)", "(~now)", "(+5s from now)".
// Distances beyond the duration range saturate.
struct dateDelta {
  base::Time t;

  std::string String() const;
  std::string format(const base::Time& now) const;
};

// A sort key whose halves may hold order-preserving signed nanosecond times: its
// display form, and " ~= " with the time of the first half that is a recent one.
struct watermark {
  std::array<std::uint8_t, 16> bytes{};

  watermark() = default;
  explicit watermark(const tolvane::job::ordering::SortKey& k) : bytes(k.bytes) {}

  std::string String() const;
  std::string format(const base::Time& now) const;
};

using inspectReply = std::map<std::string, tolvane::api::OrderingInspectResponse>;

// The report of every director that has created the queue, in ascending name order,
// one empty line between two of them; "" when none has.
std::string inspectReport(const inspectReply& reply, const base::Time& now);

}  // namespace queuewarden

template <>
struct fmt::formatter<queuewarden::dateDelta> : fmt::formatter<std::string_view> {
  auto format(const queuewarden::dateDelta& d, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(d.String(), ctx);
  }
};

template <>
struct fmt::formatter<queuewarden::watermark> : fmt::formatter<std::string_view> {
  auto format(const queuewarden::watermark& w, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(w.String(), ctx);
  }
};
