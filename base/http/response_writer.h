// The server side of an exchange: how a handler writes its reply.
//
// A ResponseWriter serves the one thread that handles its exchange.
#pragma once

#include <string>
#include <string_view>

#include "base/http/header.h"

namespace base::http {

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  // The reply's header fields; changes after WriteHeader are not sent.
  virtual Header& ResponseHeader() = 0;
  // Sends the status line and header fields; only the first call counts.
  virtual void WriteHeader(int status) = 0;
  // Appends to the body; the first write without WriteHeader implies status 200.
  virtual void Write(std::string_view data) = 0;
};

// A ResponseWriter that keeps the reply in memory, for tests and adapters.
class ResponseRecorder : public ResponseWriter {
 public:
  Header& ResponseHeader() override { return header_; }
  void WriteHeader(int status) override;
  void Write(std::string_view data) override;

  int Status() const { return status_ == 0 ? 200 : status_; }
  bool WroteHeader() const { return status_ != 0; }
  // The header fields as they were when the status was written.
  const Header& SentHeader() const { return status_ == 0 ? header_ : sent_; }
  const std::string& Body() const { return body_; }

 private:
  Header header_, sent_;
  int status_ = 0;
  std::string body_;
};

}  // namespace base::http
