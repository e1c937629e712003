/*
 * Parses the text given for queuewarden's job, flows and queue-key options, handing the flow list
 * and the four-part split to tolvane's path and ordering helpers.
 */
#include "cmd/queuewarden/config.h"

#include "tolvane/job/path/path.h"

namespace queuewarden {

base::Error job::UnmarshalText(std::string_view text) {
  if (text.empty()) return {};
  auto cut = text.find('/');
  Type = text.substr(0, cut);
  // With no "/" only Type is replaced, and the old Name stays.
  if (cut != std::string_view::npos) Name = text.substr(cut + 1);
  return {};
}

base::Error flows::UnmarshalText(std::string_view text) {
  tolvane::job::path::Decode(text, this);
  return {};
}

std::string flows::String() const { return tolvane::job::path::Join(*this); }

base::Error queueKey::UnmarshalText(std::string_view text) {
  auto parts = tolvane::job::ordering::SplitQueueKey(text);
  // Returns before any assignment, so a bad key leaves the record as it was.
  if (!parts) return base::Errorf("invalid QueueKey: {}", text);
  JobType = (*parts)[0];
  JobName = (*parts)[1];
  Flows = (*parts)[2];
  QueueName = (*parts)[3];
  return {};
}

}  // namespace queuewarden
