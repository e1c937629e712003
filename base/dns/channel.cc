#include "base/dns/channel.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/quote.h"
#include "base/scope.h"

namespace base::dns {
namespace {

// c-ares' process-wide set-up (nothing on this platform but its own bookkeeping), run
// at the first lookup rather than at start-up.
int LibraryStatus() {
  static const int status = ares_library_init(ARES_LIB_INIT_ALL);
  return status;
}

std::string JoinServers(const std::vector<std::string>& servers) {
  std::string csv;
  for (const auto& s : servers) {
    if (!csv.empty()) csv += ',';
    csv += s;
  }
  return csv;
}

// Milliseconds until the next c-ares timeout, at most one second, and never past the
// context's deadline (whose end also signals the wake-up descriptor; this is the spare).
int PollTimeout(ares_channel ch, const Context& ctx) {
  timeval most{1, 0}, next{};
  timeval* tv = ares_timeout(ch, &most, &next);
  long long ms = static_cast<long long>(tv->tv_sec) * 1000 + (tv->tv_usec + 999) / 1000;
  if (auto deadline = ctx.Deadline()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
    ms = std::min<long long>(ms, std::max<long long>(left, 0));
  }
  return static_cast<int>(ms);
}

}  // namespace

Error NotFound(std::string_view name) { return Make<DNSError>(std::string(name), "no such host", true); }

Error StatusError(std::string_view name, int status) {
  switch (status) {
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
    case ARES_ENONAME:
    case ARES_EBADNAME:
      return NotFound(name);
    default:
      break;
  }
  std::string text = ares_strerror(status);
  if (!text.empty()) text[0] = ascii::ToLower(text[0]);
  return Make<DNSError>(std::string(name), std::move(text), false, status == ARES_ETIMEOUT);
}

Channel::Channel(const Config& config) {
  if ((status_ = LibraryStatus()) != ARES_SUCCESS) return;
  ares_options opts{};
  int mask = ARES_OPT_SOCK_STATE_CB;
  opts.sock_state_cb = &Channel::SocketState;
  opts.sock_state_cb_data = this;
  if (config.Timeout.count() > 0) {
    mask |= ARES_OPT_TIMEOUTMS;
    opts.timeout = static_cast<int>(std::min<long long>(config.Timeout.count(), INT_MAX));
  }
  if (config.Tries > 0) {
    mask |= ARES_OPT_TRIES;
    opts.tries = config.Tries;
  }
  std::vector<char*> domains;
  if (config.Domains) {
    for (const auto& d : *config.Domains) domains.push_back(const_cast<char*>(d.c_str()));
    mask |= ARES_OPT_DOMAINS;
    opts.domains = domains.data();
    opts.ndomains = static_cast<int>(domains.size());
  }
  if (!config.ResolvConf.empty()) {
    mask |= ARES_OPT_RESOLVCONF;
    opts.resolvconf_path = const_cast<char*>(config.ResolvConf.c_str());
  }
  if ((status_ = ares_init_options(&ch_, &opts, mask)) != ARES_SUCCESS) {
    ch_ = nullptr;
    return;
  }
  // Servers given are the only ones asked: a list c-ares cannot take fails every lookup
  // instead of falling back to the system's servers.
  if (config.Servers.empty()) return;
  std::string csv = JoinServers(config.Servers);
  if ((status_ = ares_set_servers_ports_csv(ch_, csv.c_str())) != ARES_SUCCESS) badServers_ = std::move(csv);
}

Error Channel::Err(std::string_view name) const {
  if (status_ == ARES_SUCCESS) return {};
  if (!badServers_.empty()) {
    return Make<DNSError>(std::string(name),
                          fmt::format("bad name server list {}: {}", Quote(badServers_), ares_strerror(status_)));
  }
  return StatusError(name, status_);
}

Channel::~Channel() {
  if (ch_ != nullptr) ares_destroy(ch_);
}

void Channel::SocketState(void* data, ares_socket_t fd, int readable, int writable) {
  auto* self = static_cast<Channel*>(data);
  auto& socks = self->sockets_;
  auto it = std::find_if(socks.begin(), socks.end(), [fd](const pollfd& p) { return p.fd == fd; });
  if (!readable && !writable) {
    if (it != socks.end()) socks.erase(it);
    return;
  }
  short events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
  if (it != socks.end()) it->events = events;
  else socks.push_back(pollfd{fd, events, 0});
}

void Channel::Process(const std::vector<pollfd>& ready) {
  bool any = false;
  // The last entry is the wake-up descriptor.
  for (std::size_t i = 0; i + 1 < ready.size(); i++) {
    const short r = ready[i].revents;
    if (r == 0 || (r & POLLNVAL)) continue;
    any = true;
    ares_socket_t in = (r & (POLLIN | POLLERR | POLLHUP)) ? ready[i].fd : ARES_SOCKET_BAD;
    ares_socket_t out = (r & POLLOUT) ? ready[i].fd : ARES_SOCKET_BAD;
    ares_process_fd(ch_, in, out);
  }
  // Nothing to read or write: the timeouts that have passed.
  if (!any) ares_process_fd(ch_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
}

Error Channel::Wait(const Context& ctx, const bool& done) {
  if (done) return {};
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int e = errno;
    ares_cancel(ch_);
    return Errorf("dns: eventfd: {}", std::strerror(e));
  }
  ScopeGuard closeWake([wake] { close(wake); });
  // Declared after closeWake, so reset (and any running callback finished) before it.
  WakeupRegistration onDone = ctx.OnDone([wake] {
    const std::uint64_t one = 1;
    // A full counter already wakes the poll; nothing else can go wrong with eventfd.
    (void)!write(wake, &one, sizeof one);
  });
  std::vector<pollfd> fds;
  while (!done) {
    if (Error err = ctx.Err()) {
      ares_cancel(ch_);
      return err;
    }
    fds = sockets_;
    fds.push_back(pollfd{wake, POLLIN, 0});
    if (poll(fds.data(), fds.size(), PollTimeout(ch_, ctx)) < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ares_cancel(ch_);
      return Errorf("dns: poll: {}", std::strerror(e));
    }
    if (fds.back().revents != 0) continue;  // the context has ended
    Process(fds);
  }
  return {};
}

}  // namespace base::dns
