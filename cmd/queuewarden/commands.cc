/*
 * Implements queuewarden's five commands. Each builds a session, makes one named Ordering call,
 * and writes the reply to standard output; list and stats go through the text printer. A session
 * points an RPC client at --tolvane with a binary-mode CloudEvents codec and bounds the call by a
 * --timeout deadline. The session is declared before the printer, so the printer is destroyed, and
 * flushes, before the deadline context is cancelled. The helpers that shape a reply take no
 * session, so tests run them on replies they build themselves.
 */
#include "cmd/queuewarden/commands.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/io.h"
#include "base/time.h"
#include "cli/printer/printer.h"
#include "cmd/queuewarden/report.h"
#include "tolvane/rpc/client.h"
#include "tolvane/rpc/cloudevents/codec.h"
#include "tolvane/rpc/defaults.h"

namespace queuewarden {
namespace {

// What every command sets up before its one call: the client on its own copy of the
// options, and a context with the --timeout deadline, cancelled when the command ends.
class session {
 public:
  explicit session(const commonConfig& cfg) : cfg_(cfg) {
    auto codec = std::make_shared<tolvane::rpc::cloudevents::Codec>();
    codec->Source = "ordering";
    codec->Domain = std::string(tolvane::rpc::kEventDomain);
    codec->ContentMode = tolvane::rpc::cloudevents::ContentMode::Binary;
    client_.URL = cfg_.Tolvane;
    client_.Codec = std::move(codec);
    // The cancel function is kept so the destructor can end the deadline context on every return
    // path, including an early return with the call's error.
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), cfg_.Timeout);
    ctx_ = std::move(ctx);
    cancel_ = std::move(cancel);
  }
  ~session() { cancel_(); }
  // Copies are deleted so that one object owns cancel_ and calls it once.
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // Sends the request under the session's deadline context; the client fills reply, and its error
  // is passed back unchanged.
  template <class Request, class Reply>
  base::Error call(std::string_view method, const Request& req, Reply* reply) {
    return client_.Call(ctx_, method, req, reply);
  }

 private:
  commonConfig cfg_;
  tolvane::rpc::Client client_;
  base::Context ctx_;
  base::CancelFunc cancel_;
};

// The "text" printer on standard output, flushed when the command returns on any path
// (and so before the session's context is cancelled, being made after it).
class printer {
 public:
  printer() {
    auto [p, err] = cli::Format("text", &base::Stdout());
    p_ = std::move(p);  // "text" is always there
  }
  ~printer() { p_->Flush(); }
  printer(const printer&) = delete;
  printer& operator=(const printer&) = delete;

  template <class T>
  void Print(const T& v) {
    p_->Print(v);
  }
  template <class R>
  void PrintTable(const R& rows) {
    p_->PrintTable(rows);
  }
  void Flush() { p_->Flush(); }

 private:
  std::unique_ptr<cli::PrintFlusher> p_;
};

// Reads the wrapped unsigned sum as signed before widening, so 2^63, reached by summing the int64
// maximum and 1, prints as the int64 minimum.
cli::human::Count countOf(std::uint64_t sum) {
  return cli::human::Count(static_cast<double>(static_cast<std::int64_t>(sum)));
}

}  // namespace

tolvane::api::OrderingListRequest listRequestOf(const listConfig& cfg) {
  return tolvane::api::OrderingListRequest{cfg.Job.Type, cfg.Job.Name, cfg.Flows.String()};
}

// Rows gives the indices of the matching rows in order, plus the truncation flag; each row's text
// is copied into an owned key, so the result outlives keys, a local.
std::pair<std::vector<key>, bool> listRows(const listReply& reply, std::string_view director) {
  const keyList keys(reply);
  auto [order, truncated] = keys.Rows(director);
  std::vector<key> rows;
  rows.reserve(order.size());
  for (std::size_t i : order) {
    keyRow r = keys.row(i);
    rows.push_back(key{std::string(r.Director), std::string(r.QueueKey)});
  }
  return {std::move(rows), truncated};
}

statsRow statsSum(const statsReply& reply) {
  std::uint64_t queues = 0, watermarks = 0, inflightQueues = 0, inflightJobs = 0, paused = 0, unpaused = 0;
  // Each value is cast to unsigned before adding, so sums wrap modulo 2^64: a Watermarks of -1
  // plus 1 gives 0.
  auto add = [](std::uint64_t& sum, std::int64_t v) { sum += static_cast<std::uint64_t>(v); };
  for (const auto& [name, r] : reply) {
    add(queues, r.Queues);
    add(watermarks, r.Watermarks);
    add(inflightQueues, r.InflightQueues);
    add(inflightJobs, r.InflightJobs);
    add(paused, r.PausedDirectors);
    add(unpaused, r.UnpausedDirectors);
  }
  return statsRow{countOf(queues),       countOf(watermarks), countOf(inflightQueues),
                  countOf(inflightJobs), countOf(paused),     countOf(unpaused)};
}

base::Error list(listConfig cfg) {
  session s(cfg);
  printer out;
  keyList reply;
  if (base::Error err = s.call("Ordering.List", listRequestOf(cfg), &reply)) return err;
  const auto [order, truncated] = reply.Rows(cfg.Director);
  const std::vector<std::size_t>& rows = order;  // a binding is no name that a lambda can capture
  // The table's rows are made on demand, row i being the reply's row at the i-th index of the
  // sorted, filtered order.
  out.PrintTable(cli::printer::MadeRows(rows.size(), [&](std::size_t i) { return reply.row(rows[i]); }));
  if (truncated) base::Stdout().Write(kTruncatedWarning);
  return {};
}

base::Error stats(statsConfig cfg) {
  session s(cfg);
  printer out;
  statsReply reply;
  if (base::Error err = s.call("Ordering.Stats", tolvane::api::OrderingStatsRequest{}, &reply)) return err;
  out.Print(statsSum(reply));
  return {};
}

base::Error inspect(inspectConfig cfg, queueKey k) {
  session s(cfg);
  printer out;  // stays empty: the report is written as it is
  inspectReply reply;
  if (base::Error err = s.call("Ordering.Inspect", tolvane::api::OrderingInspectRequest{k.Key()}, &reply)) return err;
  // The report is given the present time, read after the reply arrives.
  base::Stdout().Write(inspectReport(reply, base::Time::Now()));
  return {};
}

base::Error pause(pauseConfig cfg) {
  session s(cfg);
  // No printer here: the per-director replies are not shown, only one confirmation line, flushed
  // by hand.
  std::map<std::string, tolvane::api::OrderingPauseResponse> reply;
  if (base::Error err = s.call("Ordering.Pause", tolvane::api::OrderingPauseRequest{}, &reply)) return err;
  base::Stdout().Write("Paused ordering queues\n");
  base::Stdout().Flush();
  return {};
}

base::Error resume(resumeConfig cfg) {
  session s(cfg);
  std::map<std::string, tolvane::api::OrderingResumeResponse> reply;
  if (base::Error err = s.call("Ordering.Resume", tolvane::api::OrderingResumeRequest{}, &reply)) return err;
  base::Stdout().Write("Resumed ordering queues\n");
  base::Stdout().Flush();
  return {};
}

// Binds each command name to its function; inspect alone takes a positional argument, a queue key.
cli::CommandSet commands() {
  return cli::CommandSet{
      {"list", cli::CommandFunc{.Func = list}},       {"stats", cli::CommandFunc{.Func = stats}},
      {"inspect", cli::CommandFunc{.Func = inspect}}, {"pause", cli::CommandFunc{.Func = pause}},
      {"resume", cli::CommandFunc{.Func = resume}},
  };
}

}  // namespace queuewarden
