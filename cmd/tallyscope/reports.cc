/*
 * Turns the per-director replies of the four state commands into printed output. The inspect and
 * stats bodies keep the previous reply in a shared pointer. The first pass, whose elapsed is zero,
 * only stores that baseline. Each later pass prints the change since the stored reply, summed over
 * directors, and then replaces it. inspectChanges walks each director's sorted flow map beside its
 * later sample, merges the directors' change lists in flow order, then sorts by --sort. The list
 * bodies merge the directors' keys or items into one ascending listing.
 */
#include "cmd/tallyscope/reports.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/io.h"
#include "base/unicode.h"
#include "cli/printer/printer.h"

namespace tallyscope {
namespace {

using tolvane::state::Stats;

struct sortField {
  std::string_view name;
  std::int64_t Stats::* field;
};
// Order matters because the first name the key prefixes wins: "i" picks items before inserts, "in"
// picks inserts, and the empty key picks size.
constexpr std::array<sortField, 9> kSortFields = {{
    {"size", &Stats::Size},
    {"items", &Stats::Items},
    {"inserts", &Stats::Inserts},
    {"lookups", &Stats::Lookups},
    {"evictions", &Stats::Evictions},
    {"hits", &Stats::Hits},
    {"misses", &Stats::Misses},
    {"value", &Stats::ValueTooLarge},
    {"namespaces", &Stats::Namespaces},
}};

// Splits nanoseconds into whole seconds and a remainder before converting; 1500ms gives 1 +
// 500000000/1e9 = 1.5.
double secondsOf(base::Duration d) {
  const std::int64_t ns = d.count();
  return static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
}

cli::human::Count count(std::int64_t v) { return cli::human::Count(static_cast<double>(v)); }
// Counters become per-second rates; the bodies build rows only for passes whose elapsed is
// nonzero.
cli::human::Rate rate(std::int64_t v, double seconds) { return cli::human::Rate(static_cast<double>(v) / seconds); }

// The "text" printer on standard output, flushed when the pass ends on any path.
class passPrinter {
 public:
  passPrinter() {
    auto [p, err] = cli::Format("text", &base::Stdout());
    p_ = std::move(p);  // "text" is always there
  }
  // Flushing in the destructor covers early returns after a failed call as well as a printed
  // table.
  ~passPrinter() { p_->Flush(); }
  cli::PrintFlusher* operator->() { return p_.get(); }

 private:
  std::unique_ptr<cli::PrintFlusher> p_;
};

}  // namespace

std::function<bool(const flowStats&, const flowStats&)> lessStateStatsFunc(std::string_view sort) {
  const std::string key = base::unicode::ToLower(sort);
  // The comparator is greater-than on the chosen field, so sorting puts the largest first; an
  // unmatched key such as "sizes" or "flow" falls back to ascending flow names.
  for (const auto& f : kSortFields) {
    if (f.name.starts_with(key)) {
      auto field = f.field;
      return [field](const flowStats& a, const flowStats& b) { return a.stats.*field > b.stats.*field; };
    }
  }
  return [](const flowStats& a, const flowStats& b) { return a.flow < b.flow; };
}

namespace {

struct flowChange {
  std::string_view flow;
  Stats change;
};

// The changes of one director's flows, in ascending flow order: its earlier flows
// walked beside the later ones, which are in that order too.
void directorChanges(const std::map<std::string, Stats>& earlier, const std::map<std::string, Stats>& later,
                     std::vector<flowChange>* out) {
  // Only flows of the earlier sample give entries. A flow found only in later is skipped, and one
  // missing there is compared against zero Stats. The flow views point into earlier's keys.
  out->clear();
  // Both maps iterate in key order, so next only moves forward and the walk is linear in the two
  // sizes.
  auto next = later.begin();
  for (const auto& [flow, sample] : earlier) {
    while (next != later.end() && next->first < flow) ++next;
    const bool found = next != later.end() && next->first == flow;
    out->push_back(flowChange{flow, sample.Delta(found ? next->second : Stats{})});
  }
}

// Merges the changes of one more director into the sums, both in ascending flow order.
void addChanges(const std::vector<flowChange>& changes, std::vector<flowChange>* sums,
                std::vector<flowChange>* scratch) {
  // scratch keeps its capacity between calls; after the swap it holds the old sums, which the next
  // call clears.
  scratch->clear();
  auto a = sums->cbegin();
  auto b = changes.cbegin();
  while (a != sums->cend() || b != changes.cend()) {
    // Takes the smaller flow from whichever side still has entries; equal flows are merged into
    // one entry, so each flow appears once in the sums.
    if (b == changes.end() || (a != sums->end() && a->flow < b->flow)) {
      scratch->push_back(*a++);
    } else if (a == sums->end() || b->flow < a->flow) {
      scratch->push_back(*b++);
    } else {
      scratch->push_back(flowChange{a->flow, a->change.Merge(b->change)});
      ++a, ++b;
    }
  }
  sums->swap(*scratch);
}

}  // namespace

std::vector<flowStats> inspectChanges(const inspectReply& previous, const inspectReply& current, std::string_view sort,
                                      base::Int top) {
  // Stands in for a director absent from current, so all its earlier flows compare against zero.
  static const std::map<std::string, Stats> kNoFlows;
  std::vector<flowChange> sums, changes, scratch;
  for (const auto& [director, earlier] : previous) {
    auto later = current.find(director);
    directorChanges(earlier.Stats, later == current.end() ? kNoFlows : later->second.Stats, &changes);
    if (sums.empty()) {
      // The first director's changes become the sums directly; the swap leaves changes empty,
      // ready to be refilled.
      sums.swap(changes);
    } else {
      addChanges(changes, &sums, &scratch);
    }
  }
  std::vector<flowStats> rows;
  rows.reserve(sums.size());
  // The flow names are copied because the views point into previous, which the bodies replace
  // after this call.
  for (const flowChange& s : sums) rows.push_back(flowStats{std::string(s.flow), s.change});
  // The rows come in ascending byte order of their flows; a stable sort keeps that
  // order among rows that compare equal.
  std::stable_sort(rows.begin(), rows.end(), lessStateStatsFunc(sort));
  // A zero or negative top keeps every row, as does a top at least the row count.
  if (top > 0 && static_cast<std::uint64_t>(top) < rows.size()) rows.resize(static_cast<std::size_t>(top));
  return rows;
}

Stats statsChange(const statsReply& previous, const statsReply& current) {
  Stats sum;
  // Only directors of previous count: one present only in current adds nothing, and one missing
  // from current is compared against zero Stats.
  for (const auto& [director, earlier] : previous) {
    auto later = current.find(director);
    sum = sum.Merge(earlier.Stats.Delta(later == current.end() ? Stats{} : later->second.Stats));
  }
  return sum;
}

std::vector<std::string_view> mergedKeys(const listKeysReply& reply) {
  std::vector<std::string_view> keys;
  // Directors mostly list their keys in order: their lists are then merged, and only
  // sorted together otherwise.
  struct run {
    std::vector<std::string>::const_iterator at, end;
  };
  std::vector<run> runs;
  // total sizes the output up front; a single unsorted director list sends every key through a
  // full sort and de-duplication instead.
  std::size_t total = 0;
  bool sorted = true;
  for (const auto& [director, r] : reply) {
    total += r.Keys.size();
    sorted = sorted && std::is_sorted(r.Keys.begin(), r.Keys.end());
    if (!r.Keys.empty()) runs.push_back(run{r.Keys.begin(), r.Keys.end()});
  }
  keys.reserve(total);
  if (!sorted) {
    for (const auto& [director, r] : reply) keys.insert(keys.end(), r.Keys.begin(), r.Keys.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
  }
  // Finds the least head by a linear scan over the runs. Since keys come out ascending, a
  // duplicate from another run or the same one equals the last key pushed and is dropped.
  while (!runs.empty()) {
    std::size_t least = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
      if (*runs[i].at < *runs[least].at) least = i;
    }
    run& r = runs[least];
    if (keys.empty() || keys.back() != *r.at) keys.push_back(*r.at);
    if (++r.at == r.end) runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(least));
  }
  return keys;
}

void forEachMergedItem(listItemsReply&& reply, const std::function<void(const itemRow&)>& fn) {
  const itemList items(std::move(reply));
  for (std::size_t i : items.Merged()) fn(items.row(i));
}

inspectRow inspectRowOf(const flowStats& row, base::Duration elapsed) {
  const double s = secondsOf(elapsed);
  const Stats& d = row.stats;
  return inspectRow{row.flow,           count(d.Size),      count(d.Items),
                    rate(d.Inserts, s), rate(d.Lookups, s), rate(d.Evictions, s),
                    rate(d.Hits, s),    rate(d.Misses, s),  count(d.ValueTooLarge),
                    count(d.Namespaces)};
}

statsRow statsRowOf(const Stats& d, base::Duration elapsed) {
  const double s = secondsOf(elapsed);
  return statsRow{count(d.Size),   count(d.Items),    rate(d.Inserts, s),     rate(d.Lookups, s), rate(d.Evictions, s),
                  rate(d.Hits, s), rate(d.Misses, s), count(d.ValueTooLarge), count(d.Namespaces)};
}

body inspectBody(inspectConfig cfg, flows path) {
  // Shared so that every copy of the body reads and replaces one baseline reply.
  auto kept = std::make_shared<inspectReply>();
  return [cfg = std::move(cfg), path = std::move(path), kept](
             const base::Context& ctx, const tolvane::rpc::Client& client, base::Duration elapsed) -> base::Error {
    passPrinter printer;
    auto request = requestOf<tolvane::api::StateInspectRequest>(path);
    inspectReply reply;
    if (base::Error err = client.Call(ctx, "State.Inspect", request, &reply)) return err;
    // The first pass only stores a baseline. Without Watch, errAgain makes do_ run once more a
    // period later; with Watch, success does the same.
    if (elapsed == base::Duration(0)) {
      *kept = std::move(reply);
      return cfg.Watch ? base::Error() : errAgain();
    }
    // The baseline is replaced only after the rows are built; a failed call leaves the old one for
    // the next pass.
    const std::vector<flowStats> rows = inspectChanges(*kept, reply, cfg.Sort, cfg.Top);
    printer->PrintTable(
        cli::printer::MadeRows(rows.size(), [&](std::size_t i) { return inspectRowOf(rows[i], elapsed); }));
    *kept = std::move(reply);
    return {};
  };
}

body statsBody(statsConfig cfg, flows path) {
  auto kept = std::make_shared<statsReply>();
  return [cfg = std::move(cfg), path = std::move(path), kept](
             const base::Context& ctx, const tolvane::rpc::Client& client, base::Duration elapsed) -> base::Error {
    passPrinter printer;
    auto request = requestOf<tolvane::api::StateStatsRequest>(path);
    statsReply reply;
    if (base::Error err = client.Call(ctx, "State.Stats", request, &reply)) return err;
    if (elapsed == base::Duration(0)) {
      *kept = std::move(reply);
      return cfg.Watch ? base::Error() : errAgain();
    }
    printer->Print(statsRowOf(statsChange(*kept, reply), elapsed));
    *kept = std::move(reply);
    return {};
  };
}

body listKeysBody(listKeysConfig, flows path) {
  return [path = std::move(path)](const base::Context& ctx, const tolvane::rpc::Client& client,
                                  base::Duration) -> base::Error {
    auto request = requestOf<tolvane::api::StateListKeysRequest>(path);
    listKeysReply reply;
    if (base::Error err = client.Call(ctx, "State.ListKeys", request, &reply)) return err;
    std::string out;
    // The whole list is built first and written with one call; do_ flushes standard output after
    // the pass.
    for (std::string_view key : mergedKeys(reply)) out.append(key).push_back('\n');
    base::Stdout().Write(out);
    return {};
  };
}

body listItemsBody(listItemsConfig, flows path) {
  return [path = std::move(path)](const base::Context& ctx, const tolvane::rpc::Client& client,
                                  base::Duration) -> base::Error {
    passPrinter printer;
    auto request = requestOf<tolvane::api::StateListItemsRequest>(path);
    itemList reply;
    // The reply decodes straight into an itemList, whose Merged gives row indices in merged key
    // order.
    if (base::Error err = client.Call(ctx, "State.ListItems", request, &reply)) return err;
    const std::vector<std::size_t> order = reply.Merged();
    printer->PrintTable(cli::printer::MadeRows(order.size(), [&](std::size_t i) { return reply.row(order[i]); }));
    return {};
  };
}

}  // namespace tallyscope
