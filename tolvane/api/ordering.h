// Request and reply records of the "Ordering." methods. Their JSON keys are the field
// names as written; a reply body maps each director's name to its response record.
//
// Plain records, not synchronised.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/refl.h"
#include "base/result.h"
#include "tolvane/job/ordering/queue_key.h"
#include "tolvane/job/ordering/sort_key.h"
#include "tolvane/job/ordering/stats.h"

namespace tolvane::api {

// One failure as a reply carries it; the defaulted equality lets whole Errors lists be compared
// directly, as the tests do.
struct Error {
  std::string Message;

  friend bool operator==(const Error&, const Error&) = default;
};
REFL_DESCRIBE(Error, "api.Error", REFL_FIELD(Message))

// The failures a director reports alongside its answer.
using Errors = std::vector<Error>;

// Appends one entry with err's text; an empty err adds nothing.
void ObserveError(Errors& errs, const base::Error& err);

// Filters for the list call, all plain strings passed through as given; Flows is not split here,
// so "a:b" encodes as "a:b".
struct OrderingListRequest {
  std::string JobType;
  std::string JobName;
  std::string Flows;
};
REFL_DESCRIBE(OrderingListRequest, "api.OrderingListRequest", REFL_FIELD(JobType), REFL_FIELD(JobName),
              REFL_FIELD(Flows))

struct OrderingListResponse {
  // Each key travels as its four-part slash form, e.g. "t/n/f/q", and a default key as "". A wrong
  // part count, null or a number fails the whole reply.
  std::vector<job::ordering::QueueKey> QueueKeys;
  bool Truncated{};
  api::Errors Errors;

  // Same forwarding helper as on the inspect and stats replies, so code filling any of them
  // records a failure the same way.
  void ObserveError(const base::Error& err) { api::ObserveError(Errors, err); }
};
REFL_DESCRIBE(OrderingListResponse, "api.OrderingListResponse", REFL_FIELD(QueueKeys), REFL_FIELD(Truncated),
              REFL_FIELD(Errors))

struct OrderingInspectRequest {
  // Encoding fails outright, with nothing written, when a key part cannot sit in JSON unescaped or
  // would read as another part.
  job::ordering::QueueKey QueueKey;
};
REFL_DESCRIBE(OrderingInspectRequest, "api.OrderingInspectRequest", REFL_FIELD(QueueKey))

struct OrderingInspectResponse {
  job::ordering::QueueKey QueueKey;
  job::ordering::QueueStats Stats;
  // Thirty-two hex digits, high 64 bits first: "00000000000000010000000000000000" is
  // FromUint128(1, 0). Null, a "0x" prefix or a non-hex digit is refused.
  job::ordering::SortKey Watermark;
  base::Int InflightJobs{};
  api::Errors Errors;

  void ObserveError(const base::Error& err) { api::ObserveError(Errors, err); }
};
REFL_DESCRIBE(OrderingInspectResponse, "api.OrderingInspectResponse", REFL_FIELD(QueueKey), REFL_FIELD(Stats),
              REFL_FIELD(Watermark), REFL_FIELD(InflightJobs), REFL_FIELD(Errors))

struct OrderingStatsRequest {};
REFL_DESCRIBE(OrderingStatsRequest, "api.OrderingStatsRequest")

struct OrderingStatsResponse {
  // Each counter starts at zero, so a director that answers {} decodes to an all-zero record with
  // no errors.
  base::Int Queues{};
  base::Int Watermarks{};
  base::Int InflightJobs{};
  base::Int InflightQueues{};
  base::Int PausedDirectors{};
  base::Int UnpausedDirectors{};
  api::Errors Errors;

  void ObserveError(const base::Error& err) { api::ObserveError(Errors, err); }
};
REFL_DESCRIBE(OrderingStatsResponse, "api.OrderingStatsResponse", REFL_FIELD(Queues), REFL_FIELD(Watermarks),
              REFL_FIELD(InflightJobs), REFL_FIELD(InflightQueues), REFL_FIELD(PausedDirectors),
              REFL_FIELD(UnpausedDirectors), REFL_FIELD(Errors))

struct OrderingPauseRequest {};
// These bodiless records encode as {} and decode without error even when the object carries fields
// they do not have.
REFL_DESCRIBE(OrderingPauseRequest, "api.OrderingPauseRequest")
struct OrderingPauseResponse {};
REFL_DESCRIBE(OrderingPauseResponse, "api.OrderingPauseResponse")
struct OrderingResumeRequest {};
REFL_DESCRIBE(OrderingResumeRequest, "api.OrderingResumeRequest")
struct OrderingResumeResponse {};
REFL_DESCRIBE(OrderingResumeResponse, "api.OrderingResumeResponse")

}  // namespace tolvane::api
