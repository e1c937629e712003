// queuewarden's option records, its option and argument types, and the table rows of
// "list" and "stats".
//
// Option records and rows are plain values, not synchronised.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/refl.h"
#include "base/url.h"
#include "cli/human/count.h"
#include "tolvane/job/ordering/queue_key.h"
#include "tolvane/rpc/defaults.h"

namespace queuewarden {

struct commonConfig {
  base::URL Tolvane;
  std::chrono::nanoseconds Timeout{};
};
REFL_DESCRIBE(commonConfig, "main.commonConfig",
              REFL_FIELD(Tolvane, .flag = "-c,--tolvane", .help = "Address of the tolvane RPC endpoint",
                         .def = tolvane::rpc::kDefaultURL),
              REFL_FIELD(Timeout, .flag = "-t,--timeout", .help = "Time limit for the requests sent to tolvane",
                         .def = "5s"))

// The job a "list" is narrowed to: "type" or "type/name" (the name keeps any further "/").
struct job {
  static constexpr std::string_view kTypeText = "main.job";

  std::string Type;
  std::string Name;

  // An empty text leaves the record as it is; never fails.
  base::Error UnmarshalText(std::string_view text);
};

// Flow names, read like tallyscope's job path: "." leaves the list as it is, any other
// text replaces it with its pieces between ":" (empty ones kept).
struct flows : std::vector<std::string> {
  static constexpr std::string_view kTypeText = "main.flows";

  base::Error UnmarshalText(std::string_view text);
  // The names joined by ":".
  std::string String() const;
};

struct listConfig : commonConfig {
  job Job;
  flows Flows;
  std::string Director;
};
REFL_DESCRIBE(listConfig, "main.listConfig", REFL_EMBED(commonConfig),
              REFL_FIELD(Job, .flag = "-j,--job", .help = "Job type and name to match (separated by a '/')",
                         .def = "-"),
              REFL_FIELD(Flows, .flag = "-f,--flows", .help = "Flows to match (separated by a ':')", .def = "-"),
              REFL_FIELD(Director, .flag = "-d,--director", .help = "Director to match", .def = "-"))

struct inspectConfig : commonConfig {};
REFL_DESCRIBE(inspectConfig, "main.inspectConfig", REFL_EMBED(commonConfig))

struct statsConfig : commonConfig {};
REFL_DESCRIBE(statsConfig, "main.statsConfig", REFL_EMBED(commonConfig))

struct pauseConfig : commonConfig {};
REFL_DESCRIBE(pauseConfig, "main.pauseConfig", REFL_EMBED(commonConfig))

struct resumeConfig : commonConfig {};
REFL_DESCRIBE(resumeConfig, "main.resumeConfig", REFL_EMBED(commonConfig))

// The queue "inspect" reports on: exactly four "/"-separated parts, empty ones allowed.
struct queueKey {
  static constexpr std::string_view kTypeText = "main.queueKey";

  std::string JobType;
  std::string JobName;
  std::string Flows;
  std::string QueueName;

  // Any other number of parts fails with "invalid QueueKey: <text>" and leaves the
  // record as it is.
  base::Error UnmarshalText(std::string_view text);
  tolvane::job::ordering::QueueKey Key() const {
    return tolvane::job::ordering::QueueKey::Of(JobType, JobName, Flows, QueueName);
  }
};

// One row of "list".
struct key {
  std::string Director;
  std::string QueueKey;

  friend bool operator==(const key&, const key&) = default;
};
REFL_DESCRIBE(key, "main.key", REFL_FIELD(Director), REFL_FIELD(QueueKey))

// The one row of "stats"; the inflight queues come before the inflight jobs here,
// whatever the order of the reply's fields.
struct statsRow {
  cli::human::Count Queues, Watermarks, InflightQueues, InflightJobs, PausedDirectors, UnpausedDirectors;
};
REFL_DESCRIBE(statsRow, "main.statsRow", REFL_FIELD(Queues), REFL_FIELD(Watermarks), REFL_FIELD(InflightQueues),
              REFL_FIELD(InflightJobs), REFL_FIELD(PausedDirectors), REFL_FIELD(UnpausedDirectors))

}  // namespace queuewarden
