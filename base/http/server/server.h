// A small HTTP server over cpp-httplib: handlers see base::http requests and write
// through a base::http::ResponseWriter.
//
//   base::http::server::Server srv([](auto& w, auto& req) { w.WriteHeader(204); });
//   auto [port, err] = srv.Listen("127.0.0.1", 0);   // 0 picks a free port
//   if (auto err = srv.Start()) ...                   // serves on a thread of its own
//   ...
//   srv.Stop();
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "base/error.h"
#include "base/http/message.h"
#include "base/http/response_writer.h"
#include "base/result.h"

namespace base::http::server {

class Server;

// The reply of one exchange. Buffered: the status, the fields and the body go out
// when the handler returns. A "Content-Length" field larger than the body sends the
// body and then closes the connection, as a reply cut short would.
class Writer : public ResponseRecorder {
 public:
  // Sends the status line and fields, then waits d before sending the body.
  void DelayBody(Duration d) { bodyDelay_ = d; }
  Duration bodyDelay() const { return bodyDelay_; }

 private:
  Duration bodyDelay_{0};
};

using Handler = std::function<void(Writer& w, Request& req)>;

class Server {
 public:
  explicit Server(Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds host:port; port 0 picks a free one. Returns the port bound.
  Result<int> Listen(const std::string& host, int port);
  // Serves the bound socket until Stop(); blocks.
  Error Serve();
  // Serves on a thread of its own; returns once serving runs, or with the error that
  // ended it first (so a fixture that cannot serve fails instead of hanging its test).
  Error Start();
  // Stops serving and wakes every Sleep; waits for the serving thread Start made.
  // Safe from any thread, and from a signal watcher.
  void Stop();
  bool Stopping() const;

  // Waits d, or less when the server stops; false when it stopped. For handlers that
  // answer late.
  bool Sleep(Duration d) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace base::http::server
