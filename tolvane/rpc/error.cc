/*
 * Formats a status error as "<status> <status text>: <base error text>" and wraps a base error
 * together with a status.
 */
#include "tolvane/rpc/error.h"

#include <fmt/format.h>

#include "base/http/status.h"

namespace tolvane::rpc {

std::string errorWithStatus::Message() const {
  return fmt::format("{} {}: {}", status_, base::http::StatusText(status_), base_.Text());
}

base::Error NewErrorWithStatus(base::Error base, int status) {
  return base::Make<errorWithStatus>(std::move(base), status);
}

}  // namespace tolvane::rpc
