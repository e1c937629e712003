/*
 * Runs a loopback test server on one thread. For each request it reads the head up to the blank
 * line, plus the body length the head declares, then gives the head to the handler, which writes
 * raw bytes through RawConn. Every wait goes through WaitFor, which polls in short ticks, so
 * Stop() is seen within one tick and no wait exceeds five seconds. Accepted connections and sent
 * bytes are counted in atomics that the test thread reads.
 */
#include "base/http/server/raw.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/http/header.h"
#include "base/strconv.h"

namespace base::http::server {
namespace {

constexpr int kTickMs = 20;         // how often a wait looks at Stopping()
constexpr int kWaitLimitMs = 5000;  // no single wait takes longer

// Waits until fd is ready for events; false on stop, timeout or error.
bool WaitFor(int fd, short events, const RawServer& srv) {
  // Polls in 20 ms ticks and checks Stopping() between them; 250 ticks make the 5000 ms limit.
  for (int waited = 0; waited < kWaitLimitMs && !srv.Stopping(); waited += kTickMs) {
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, kTickMs);
    if (r > 0) return true;
    // An interrupted poll is retried; any other failure gives up.
    if (r < 0 && errno != EINTR) return false;
  }
  return false;
}

// The Content-Length of a request head, 0 when absent or unreadable.
std::size_t BodyLength(std::string_view head) {
  // Scanning starts after each CRLF, so the request line is never taken for a field.
  for (std::size_t at = 0; (at = head.find("\r\n", at)) != std::string_view::npos;) {
    at += 2;
    // At the final CRLF the next find gives npos, and substr then takes the rest of the head,
    // which is empty.
    std::string_view line = head.substr(at, head.find("\r\n", at) - at);
    constexpr std::string_view kName = "content-length:";
    if (!ascii::HasPrefixFold(line, kName)) continue;
    // Only the first content-length field counts. A value that is not a number or needs more than
    // 32 bits makes the length 0.
    auto [n, err] = ParseUint(TrimOWS(line.substr(kName.size())), 10, 32);
    return err ? 0 : static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

bool RawConn::Write(std::string_view s) {
  while (!s.empty()) {
    if (!WaitFor(fd_, POLLOUT, srv_)) return false;
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE. MSG_DONTWAIT
    // keeps send from blocking past WaitFor's stop checks.
    ssize_t k = send(fd_, s.data(), s.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    // A partial send advances s, and the loop sends the rest.
    s.remove_prefix(static_cast<std::size_t>(k));
    srv_.written_ += static_cast<std::uint64_t>(k);
  }
  return true;
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {}

Result<int> RawServer::Start() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return Errorf("socket: {}", std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays 0, so the kernel picks a free port, which getsockname then reports.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return Errorf("listening on 127.0.0.1: {}", std::strerror(errno));
  }
  thread_ = std::thread([this] { Serve(); });
  return static_cast<int>(ntohs(addr.sin_port));
}

void RawServer::Stop() {
  // Serve and every WaitFor see the flag within one 20 ms tick, which ends the accept loop and a
  // handler's writes before the join.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
}

void RawServer::Serve() {
  while (!Stopping()) {
    pollfd p{listenFd_, POLLIN, 0};
    // Polling with a timeout instead of blocking in accept keeps the loop checking Stopping().
    if (poll(&p, 1, kTickMs) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    accepted_++;
    // Each connection is served to the end before the next is accepted; other clients wait in the
    // backlog of 16.
    ServeConn(fd);
    close(fd);
  }
}

void RawServer::ServeConn(int fd) {
  std::string in;
  char buf[16384];
  for (;;) {
    std::size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      if (!WaitFor(fd, POLLIN, *this)) return;
      ssize_t k = recv(fd, buf, sizeof buf, 0);
      if (k <= 0) return;  // the peer closed the connection
      in.append(buf, static_cast<std::size_t>(k));
    }
    // head includes its terminating blank line, and in may already hold body bytes or the next
    // request.
    std::string head = in.substr(0, end + 4);
    const std::size_t want = head.size() + BodyLength(head);
    while (in.size() < want) {
      if (!WaitFor(fd, POLLIN, *this)) return;
      ssize_t k = recv(fd, buf, sizeof buf, 0);
      if (k <= 0) return;
      in.append(buf, static_cast<std::size_t>(k));
    }
    // Only this request's bytes are dropped; pipelined bytes of the next request stay in `in` for
    // the next round.
    in.erase(0, want);
    RawConn conn(fd, *this);
    handler_(conn, head);
    if (conn.close_) return;
  }
}

}  // namespace base::http::server
