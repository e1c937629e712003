// The job path of tallyscope's commands and the State request fields made from it. Its
// text form (tolvane/job/path) is shared with queuewarden's flow-list option.
//
// Plain values and functions without state: safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tolvane/job/path/path.h"

namespace tallyscope {

// The decoded job path, the one positional argument of every command. The framework
// fills it as one value through UnmarshalText, which replaces the parts (except for
// ".", which leaves them as they are) and never fails.
struct flows : std::vector<std::string> {
  static constexpr std::string_view kTypeText = "main.flows";

  base::Error UnmarshalText(std::string_view text) {
    tolvane::job::path::Decode(text, this);
    return {};
  }
};

// The three request fields that every State request shares.
struct jobFields {
  std::string JobType;
  std::string JobName;
  std::optional<std::vector<std::string>> Flows;  // absent unless there are flow parts
};
jobFields jobFieldsOf(const flows& path);

// Copies the job fields into any State request record.
template <class Request>
Request requestOf(const flows& path) {
  jobFields f = jobFieldsOf(path);
  Request r;
  r.JobType = std::move(f.JobType);
  r.JobName = std::move(f.JobName);
  r.Flows = std::move(f.Flows);
  return r;
}

}  // namespace tallyscope
