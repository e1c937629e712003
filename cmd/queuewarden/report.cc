/*
 * Renders the inspect report into one growing string. inspectReport walks the reply map in name
 * order and hands each director with a creation time to appendDirector, which writes its figures
 * and then three job blocks through appendJob. dateDelta and watermark take now as an argument, so
 * one report reads a single clock; their String forms read the clock themselves. Sort key halves
 * count as times only when isTimestamp accepts the value signedOf gives them.
 */
#include "cmd/queuewarden/report.h"

#include <iterator>
#include <optional>

#include "base/duration.h"
#include "cli/human/count.h"

namespace queuewarden {
namespace {

using tolvane::job::ordering::QueueStatsJob;
using tolvane::job::ordering::SortKey;

// The bound of isTimestamp on either side of now: 365 days of 24 hours, with no leap day.
constexpr base::Duration kYear = std::chrono::hours(24 * 365);

// Undoes the order-preserving form of a signed value: value + 2^63, modulo 2^64.
std::int64_t signedOf(std::uint64_t v) { return static_cast<std::int64_t>(v ^ (std::uint64_t{1} << 63)); }

// Goes through double, so large values round: the largest int64 prints as 2^63.
cli::human::Count count(std::int64_t v) { return cli::human::Count(static_cast<double>(v)); }

// A zero job takes a single n/a line. Otherwise its release time is the push time plus the delay,
// and the pop line appears only once it has been popped.
void appendJob(std::string& out, std::string_view label, const QueueStatsJob& j, const base::Time& now) {
  auto to = std::back_inserter(out);
  if (j.IsZero()) {
    fmt::format_to(to, "{}: n/a\n", label);
    return;
  }
  fmt::format_to(to, "{}:\n", label);
  fmt::format_to(to, "- Job ID:       {}\n", j.ID.String());
  fmt::format_to(to, "- Attempt:      {}\n", j.Attempt);
  fmt::format_to(to, "- Push time:    {}\n", dateDelta{j.PushTime}.format(now));
  fmt::format_to(to, "- Release time: {}\n", dateDelta{j.PushTime.Add(j.Delay)}.format(now));
  if (!j.PopTime.IsZero()) fmt::format_to(to, "- Pop time:     {}\n", dateDelta{j.PopTime}.format(now));
  fmt::format_to(to, "- Sort key:     {}\n", watermark(j.SortKey).format(now));
}

// Labels are padded so values start in column 16. The counts formatted with :d print every digit,
// while queue depth without it shows 123456 as 123K.
void appendDirector(std::string& out, const std::string& director, const tolvane::api::OrderingInspectResponse& r,
                    const base::Time& now) {
  const auto& s = r.Stats;
  auto to = std::back_inserter(out);
  fmt::format_to(to, "{}\n==============================\n", director);
  fmt::format_to(to, "Queue depth:    {}\n", count(s.Count));
  fmt::format_to(to, "Inflight jobs:  {}\n", count(r.InflightJobs));
  fmt::format_to(to, "Paused:         {}\n", s.Paused ? "true" : "false");
  fmt::format_to(to, "Pop count:      {:d}\n", count(s.PopCount));
  fmt::format_to(to, "Push count:     {:d}\n", count(s.PushCount));
  fmt::format_to(to, "Created at:     {}\n", dateDelta{s.CreatedAt}.format(now));
  fmt::format_to(to, "Watermark:      {}\n", watermark(r.Watermark).format(now));
  fmt::format_to(to, "Max sort key:   {}\n", watermark(s.MaxSortKey).format(now));
  // The back_inserter pushes onto out, so direct appends like this one land in order between the
  // formatted lines.
  out.append("\nQueue frontier:\n");
  fmt::format_to(to, "- current:      {}\n", watermark(s.Watermark).format(now));
  fmt::format_to(to, "- next:         {}\n", watermark(s.NextFrontierWatermark).format(now));
  fmt::format_to(to, "- advance at:   {}\n", dateDelta{s.NextFrontierTime}.format(now));
  for (auto [label, job] : {std::pair<std::string_view, const QueueStatsJob*>{"Last push", &s.LastPush},
                            {"Last pop", &s.LastPop},
                            {"Next pop", &s.Head}}) {
    out.push_back('\n');
    appendJob(out, label, *job, now);
  }
}

}  // namespace

bool isTimestamp(std::int64_t n) { return isTimestamp(n, base::Time::Now()); }

// Zero and negative counts are never times. The window is inclusive: exactly a year away passes, a
// year and 1ns does not.
bool isTimestamp(std::int64_t n, const base::Time& now) {
  if (n <= 0) return false;
  const base::Duration d = now.Sub(base::Time::UnixNano(n));
  return d <= kYear && d >= -kYear;
}

std::string dateDelta::String() const { return format(base::Time::Now()); }

std::string dateDelta::format(const base::Time& now) const {
  const base::Time u = t.UTC();
  if (u.IsZero()) return "0";
  std::string text = u.FormatRFC3339();
  // Sub saturates, so a time centuries away gives the longest distance, not garbage.
  base::Duration d = u.Sub(now);
  // Drops the part below a second toward zero, since the remainder keeps the sign of d. A time
  // 1h999ms ago becomes 1h ago, and anything within 999ms either way becomes zero and shows as
  // ~now.
  d -= d % std::chrono::seconds(1);
  if (d < base::Duration(0)) return fmt::format("{} ({} ago)", text, base::FormatDuration(-d));
  if (d == base::Duration(0)) return fmt::format("{} (~now)", text);
  return fmt::format("{} (+{} from now)", text, base::FormatDuration(d));
}

std::string watermark::String() const { return format(base::Time::Now()); }

std::string watermark::format(const base::Time& now) const {
  SortKey k;
  k.bytes = bytes;
  std::optional<std::int64_t> ns;
  // The high half is tried first and wins when both halves are times; a half that is not recent
  // falls through to the other.
  if (std::int64_t first = signedOf(k.Hi()); isTimestamp(first, now)) {
    ns = first;
  } else if (std::int64_t second = signedOf(k.Lo()); isTimestamp(second, now)) {
    ns = second;
  }
  if (!ns) return k.String();
  return fmt::format("{} ~= {}", k.String(), dateDelta{base::Time::UnixNano(*ns)}.format(now));
}

std::string inspectReport(const inspectReply& reply, const base::Time& now) {
  std::string out;
  bool first = true;
  for (const auto& [director, r] : reply) {
    // A director with no creation time is left out altogether. The blank separator goes only
    // before the second and later blocks, so a reply where every director is skipped gives an
    // empty string.
    if (r.Stats.CreatedAt.IsZero()) continue;
    if (!first) out.push_back('\n');
    first = false;
    appendDirector(out, director, r, now);
  }
  return out;
}

}  // namespace queuewarden
