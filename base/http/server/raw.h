// A loopback TCP server for tests that need replies no well-behaved server sends:
// conflicting framing, bodies that never end. Each request's head (and a body of the
// length it announces) is read, then the handler writes whatever bytes it likes.
//
//   base::http::server::RawServer srv([](RawConn& c, std::string_view head) {
//     c.Write("HTTP/1.1 200 OK\r\n\r\n");
//     while (c.Write(std::string(65536, 'a'))) {}      // until the client goes away
//   });
//   auto [port, err] = srv.Start();
//
// Connections are served one after another on one thread; a connection stays open for
// its next request until either side closes it. Every wait is bounded, and Stop() (or
// the destructor) ends a handler's writes at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"

namespace base::http::server {

class RawServer;

// One accepted connection, as a handler sees it.
class RawConn {
 public:
  // Sends all of s; false once the peer has gone, the server stops, or a write has
  // waited 5 s.
  bool Write(std::string_view s);
  // Closes the connection after the handler returns, instead of waiting for the next
  // request on it.
  void Close() { close_ = true; }

 private:
  friend class RawServer;
  RawConn(int fd, RawServer& srv) : fd_(fd), srv_(srv) {}
  int fd_;
  RawServer& srv_;
  bool close_ = false;
};

class RawServer {
 public:
  using Handler = std::function<void(RawConn& conn, std::string_view requestHead)>;
  explicit RawServer(Handler handler);
  ~RawServer() { Stop(); }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // Listens on a free port of 127.0.0.1 and serves on a thread of its own.
  Result<int> Start();
  void Stop();
  bool Stopping() const { return stopping_.load(); }

  int Accepted() const { return accepted_.load(); }          // connections so far
  std::uint64_t Written() const { return written_.load(); }  // bytes sent so far

 private:
  friend class RawConn;
  void Serve();
  void ServeConn(int fd);

  Handler handler_;
  int listenFd_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<std::uint64_t> written_{0};
};

}  // namespace base::http::server
