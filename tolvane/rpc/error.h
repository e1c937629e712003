// Errors that carry the HTTP status of a reply.
//
// Errors are immutable once made: safe to share between threads.
#pragma once

#include <string>

#include "base/error.h"

namespace tolvane::rpc {

// An error that is answered, or was answered, with an HTTP status.
class Error : public base::ErrorBase {
 public:
  virtual int Status() const = 0;
};

// A reply outside 200..299: "404 Not Found: no such job" (status, standard status
// text, the base error's text); the base stays reachable as the cause.
class errorWithStatus final : public Error {
 public:
  errorWithStatus(base::Error base, int status) : base_(std::move(base)), status_(status) {}
  std::string Message() const override;
  base::Error Unwrap() const override { return base_; }
  int Status() const override { return status_; }

 private:
  base::Error base_;
  int status_;
};

base::Error NewErrorWithStatus(base::Error base, int status);

}  // namespace tolvane::rpc
