/*
 * Adapts cpp-httplib to base::http. Every GET, POST, PUT, PATCH, DELETE and OPTIONS request is
 * converted to a Request and run through the handler with a buffered Writer. The recorded status,
 * fields and body are then copied into httplib's response. A declared Content-Length or a body
 * delay turns the body into a content provider, so it can be sent late or cut short. Impl holds
 * the state that the serving thread, Start, Stop and sleeping handlers share: the stopping flag
 * with its mutex and condition variable, the served flag, the error Serve returned and the bound
 * port.
 */
#include "base/http/server/server.h"

#include <httplib.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace base::http::server {

struct Server::Impl {
  Handler handler;
  httplib::Server svr;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<bool> served{false};  // the serving thread has returned
  Error serveErr;                   // what Serve returned on that thread; guarded by mu
  int port = 0;
  mutable std::mutex mu;
  mutable std::condition_variable cv;

  void Handle(const httplib::Request& in, httplib::Response& out);
  bool Sleep(Duration d) const {
    std::unique_lock lock(mu);
    // wait_for returns the predicate's value, so Sleep is true only when the whole delay passed
    // without a stop. A stop made before the call returns false at once.
    return !cv.wait_for(lock, d, [this] { return stopping.load(); });
  }
};

namespace {

// httplib waits out the keep-alive time of idle connections when it stops; shutting
// down the accepted sockets of our port ends those waits at once.
void ShutdownConnections(int port) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (dirent* e = readdir(dir)) {
    int fd = std::atoi(e->d_name);
    // Descriptors 0 to 2 and the directory's own are skipped. Every other descriptor is probed,
    // and getsockname fails for any that is not a socket.
    if (fd <= 2 || fd == dirfd(dir)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t n = sizeof local, m = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &m) != 0) continue;  // not connected: the listener
    int localPort = local.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
                    : local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                                  : -1;
    // A matching local port marks a socket accepted by this server. shutdown ends its pending
    // reads while leaving the descriptor for httplib to close.
    if (localPort == port) shutdown(fd, SHUT_RDWR);
  }
  closedir(dir);
}

Request Convert(const httplib::Request& in) {
  Request r;
  r.Method = in.method;
  r.RequestURI = in.target;
  // A target that does not parse as a URL still gives the handler httplib's path.
  if (auto [u, err] = ParseURL(in.target); !err) {
    r.URL = std::move(u);
  } else {
    URL u2;
    u2.Path = in.path;
    r.URL = std::move(u2);
  }
  r.Proto = in.version;
  // Only an eight-character "HTTP/" version is split into major and minor at positions 5 and 7.
  if (in.version.size() == 8 && in.version.compare(0, 5, "HTTP/") == 0) {
    r.ProtoMajor = in.version[5] - '0';
    r.ProtoMinor = in.version[7] - '0';
  }
  for (const auto& [k, v] : in.headers) {
    // httplib keeps fields it adds itself under names that are not on the wire.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
    r.Header.Add(k, v);
  }
  r.Host = std::string(r.Header.Get("Host"));
  r.Body = std::make_unique<ViewReader>(in.body);
  // httplib has read the whole body already, so ContentLength is its exact size.
  r.ContentLength = static_cast<std::int64_t>(in.body.size());
  r.RemoteAddr = in.remote_addr + ":" + std::to_string(in.remote_port);
  return r;
}

}  // namespace

void Server::Impl::Handle(const httplib::Request& in, httplib::Response& out) {
  Request req = Convert(in);
  Writer w;
  handler(w, req);

  int status = w.Status();
  // Status codes outside 100..999, such as 42 or 1000, go out as 500.
  out.status = status >= 100 && status <= 999 ? status : 500;
  const Header& h = w.SentHeader();
  // Without a usable Content-Length field, the declared length is the body's own size.
  std::size_t declared = w.Body().size();
  for (const auto& [name, values] : h) {
    if (CanonicalHeaderKey(name) == "Content-Length" && !values.empty()) {
      const std::string& v = values.front();
      // At most 18 digits always fits in unsigned long long, so stoull cannot go out of range.
      // Other values are ignored.
      if (!v.empty() && v.size() <= 18 &&
          std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        declared = std::stoull(v);
      }
    }
  }
  auto body = std::make_shared<std::string>(w.Body());
  Duration delay = w.bodyDelay();
  bool hasType = h.Has("Content-Type");
  // An empty body with no delay takes no provider, and out is sent without content.
  if (declared > 0 || delay.count() > 0) {
    out.set_content_provider(declared, "",
                             [this, body, declared, delay](std::size_t, std::size_t, httplib::DataSink& sink) {
                               // A stop during the delay aborts the reply instead of sending the
                               // body.
                               if (delay.count() > 0 && !Sleep(delay)) return false;
                               // Declared 100 with a 10-byte body writes 10 bytes and returns
                               // false, so the peer sees a reply cut short. Declared 5 with 10
                               // bytes sends only the first 5 and succeeds.
                               std::size_t n = std::min(body->size(), declared);
                               if (n > 0 && !sink.write(body->data(), n)) return false;
                               // A declared length beyond the body: stop here, and the connection closes.
                               return n == declared;
                             });
    // Removes whatever Content-Type the provider call recorded, so only the handler's own field,
    // copied below, remains.
    out.headers.erase("Content-Type");
  }
  for (const auto& [name, values] : h) {
    std::string canon = CanonicalHeaderKey(name);
    // The handler's Content-Length is never copied; the length goes out only as the provider's
    // declared size.
    if (canon == "Content-Length") continue;
    for (const auto& v : values) out.set_header(name, v);
  }
  // httplib would label an untyped body "text/plain"; an empty field value keeps the
  // reply untyped for the peer.
  if (!hasType && declared > 0) out.set_header("Content-Type", "");
}

Server::Server(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  // A high keep-alive count lets one client connection carry many requests.
  impl_->svr.set_keep_alive_max_count(100000);
  // Request bodies up to 64 MiB are accepted.
  impl_->svr.set_payload_max_length(64 << 20);
  // A reply goes out as two writes (header, then body); without this the body waits for
  // the peer's delayed acknowledgement, some 40ms on a reused connection.
  impl_->svr.set_tcp_nodelay(true);
  impl_->svr.set_socket_options([](int sock) {
    int one = 1;
    // SO_REUSEADDR lets a restarted server bind a port that is still in TIME_WAIT.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  });
  Impl* impl = impl_.get();
  auto route = [impl](const httplib::Request& in, httplib::Response& out) { impl->Handle(in, out); };
  // The pattern ".*" sends every path of each listed method to the one handler.
  impl_->svr.Get(".*", route);
  impl_->svr.Post(".*", route);
  impl_->svr.Put(".*", route);
  impl_->svr.Patch(".*", route);
  impl_->svr.Delete(".*", route);
  impl_->svr.Options(".*", route);
}

Server::~Server() { Stop(); }

Result<int> Server::Listen(const std::string& host, int port) {
  // bind_to_port reports only success, so the requested port stands in its place; a result of 0 or
  // less counts as failure.
  int bound = port == 0 ? impl_->svr.bind_to_any_port(host) : (impl_->svr.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return Errorf("listen tcp {}:{}: cannot bind", host, port);
  impl_->port = bound;
  return bound;
}

Error Server::Serve() {
  // A failed listen is an error only when no stop was asked for; a stop during startup returns no
  // error.
  if (!impl_->svr.listen_after_bind() && !impl_->stopping) return New("http server: serving failed");
  return {};
}

Error Server::Start() {
  // Resetting served lets the wait below tell this run's exit from a past one.
  impl_->served = false;
  impl_->thread = std::thread([this] {
    Error err = Serve();
    {
      std::lock_guard lock(impl_->mu);
      impl_->serveErr = std::move(err);
    }
    // served is set only after serveErr is stored under mu, so a reader that sees served and then
    // takes mu finds the error.
    impl_->served = true;
  });
  // Stop() before httplib runs would be lost; wait until it does.
  for (int i = 0; i < 5000 && !impl_->svr.is_running() && !impl_->served; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (impl_->svr.is_running()) return {};
  std::lock_guard lock(impl_->mu);
  if (impl_->serveErr) return impl_->serveErr;
  return New("http server: did not start serving within 5s");
}

void Server::Stop() {
  {
    std::lock_guard lock(impl_->mu);
    // Setting stopping under mu means a Sleep between its predicate check and its wait cannot miss
    // the notify below.
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->svr.stop();
  if (impl_->port != 0) ShutdownConnections(impl_->port);
  // A Stop called on the serving thread itself, for example by a handler, must not join that
  // thread; it only asks httplib to stop.
  if (impl_->thread.joinable() && impl_->thread.get_id() != std::this_thread::get_id()) {
    while (!impl_->served) {
      // stop() is repeated because a call made before httplib's loop began would be lost; the loop
      // ends once the thread has returned.
      impl_->svr.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    impl_->thread.join();
  }
}

bool Server::Stopping() const { return impl_->stopping; }

bool Server::Sleep(Duration d) const { return impl_->Sleep(d); }

}  // namespace base::http::server
