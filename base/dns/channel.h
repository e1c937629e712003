// One lookup's c-ares channel, driven on the caller's thread: poll() on the channel's
// sockets and on a wake-up descriptor that the lookup's context signals when it ends.
//
//   State state;                              // what the callbacks fill, made first
//   Channel ch(config);
//   if (Error err = ch.Err(name)) return err;
//   ares_search(ch.get(), ..., callback, &state);
//   if (Error err = ch.Wait(ctx, state.done)) return err;   // the context ended first
//
// Not thread-safe: one thread starts the requests and waits. The callbacks' state must
// outlive the channel, since destroying it runs the callbacks of unfinished requests.
#pragma once

#include <ares.h>
#include <poll.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/dns/resolver.h"
#include "base/error.h"

namespace base::dns {

// "lookup <name>: no such host" for the statuses of a name or record that does not
// exist, else the text of c-ares' status ("lookup <name>: timeout while contacting DNS
// servers").
Error NotFound(std::string_view name);
Error StatusError(std::string_view name, int status);

class Channel {
 public:
  explicit Channel(const Config& config);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Empty, or why the channel could not be made, for a lookup of name (then nothing
  // may be started on it).
  Error Err(std::string_view name) const;
  ares_channel get() const { return ch_; }

  // Processes the channel until done is set by a callback or ctx ends. When ctx ends
  // first, cancels every request (each callback runs with ARES_ECANCELLED) and returns
  // ctx's error unchanged.
  Error Wait(const Context& ctx, const bool& done);

 private:
  static void SocketState(void* data, ares_socket_t fd, int readable, int writable);
  void Process(const std::vector<pollfd>& ready);

  ares_channel ch_ = nullptr;
  int status_ = ARES_ENOTINITIALIZED;
  std::string badServers_;       // the server list c-ares refused, if it did
  std::vector<pollfd> sockets_;  // c-ares' sockets and the events it waits for
};

}  // namespace base::dns
