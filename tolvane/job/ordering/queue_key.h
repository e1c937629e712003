// QueueKey: the key of one ordering queue. Its text and JSON forms join the parts with
// "/" and undo no escaping, so a part holding "/" does not survive the round trip and a
// key whose parts hold a double quote, a backslash or a control character cannot be
// sent: its JSON form is refused by the JSON codec or by MarshalJSON itself.
//
// A QueueKey is a plain value, not synchronised.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"

namespace tolvane::job::ordering {

struct QueueKey {
  static constexpr std::string_view kTypeText = "ordering.QueueKey";

  std::string QueueName;
  std::string JobType;
  std::string JobName;
  std::string Flows;  // flow names joined by ":"

  // The parts in the order of the text form (the fields hold QueueName first).
  static QueueKey Of(std::string jobType, std::string jobName, std::string flows, std::string queueName) {
    return QueueKey{std::move(queueName), std::move(jobType), std::move(jobName), std::move(flows)};
  }

  // A key without a queue name is the zero key.
  bool IsZero() const { return QueueName.empty(); }
  // "" for the zero key, else JobType/JobName/Flows/QueueName.
  std::string String() const;
  // The String text between double quotes, as it is. Fails only where that text would
  // be valid JSON meaning other parts (a backslash forming an escape); other texts that
  // are no valid JSON are written, and the codec's check of hook output refuses them.
  base::Error MarshalJSON(std::string* out) const;
  // A JSON string of four "/"-separated parts (or "" for the zero key); anything else
  // fails with "invalid QueueKey: <raw>" and leaves the key as it is.
  base::Error UnmarshalJSON(std::string_view raw);

  friend bool operator==(const QueueKey&, const QueueKey&) = default;
};

// The four parts of a key's text form (job type, job name, flows, queue name), or
// nothing when the text does not split at "/" into exactly four.
std::optional<std::array<std::string_view, 4>> SplitQueueKey(std::string_view text);

}  // namespace tolvane::job::ordering

template <>
struct fmt::formatter<tolvane::job::ordering::QueueKey> : fmt::formatter<std::string_view> {
  auto format(const tolvane::job::ordering::QueueKey& k, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(k.String(), ctx);
  }
};
