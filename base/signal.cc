#include "base/signal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace base {
namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_fired{0};
std::mutex g_readMu;  // one reader of the signal pipe at a time

// Only writes the signal number to the pipe: the watcher does the rest.
void Handler(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  ssize_t unused = ::write(g_pipe[1], &b, 1);
  (void)unused;
  errno = saved;
}

void RestoreDefaults() {
  struct sigaction sa = {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa = {};
    sa.sa_handler = Handler;
    sigemptyset(&sa.sa_mask);
    // The signal that comes first is back to its default action at once; the watcher
    // resets the other one.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
  });
}

// Takes a signal number from the pipe if one is there. The byte is put back, so the pipe
// stays readable and every other waiter wakes up too.
int TryRead() {
  unsigned char b;
  ssize_t k = ::read(g_pipe[0], &b, 1);
  if (k != 1) return 0;
  RestoreDefaults();
  int expected = 0;
  g_fired.compare_exchange_strong(expected, b);
  ssize_t unused = ::write(g_pipe[1], &b, 1);
  (void)unused;
  return g_fired.load();
}

int WaitSignal(const Context& ctx) {
  if (int s = g_fired.load()) return s;
  if (g_pipe[0] < 0) {
    // No pipe (descriptors exhausted at start-up): signals keep their default action.
    while (!ctx.WaitUntil(SteadyTime::max())) {
    }
    return 0;
  }
  // A second pipe is written when ctx ends, so one poll waits for either.
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return 0;
  WakeupRegistration reg = ctx.OnDone([fd = wake[1]] {
    char b = 0;
    ssize_t unused = ::write(fd, &b, 1);
    (void)unused;
  });
  int result = 0;
  for (;;) {
    if (int s = g_fired.load()) {
      result = s;
      break;
    }
    {
      std::lock_guard<std::mutex> lock(g_readMu);
      if (int s = TryRead()) {
        result = s;
        break;
      }
    }
    if (ctx.Done()) break;
    struct pollfd fds[2] = {{g_pipe[0], POLLIN, 0}, {wake[0], POLLIN, 0}};
    // Up to the deadline, should the wake-up come late; Done() above then ends it.
    int timeout = -1;
    if (auto d = ctx.Deadline(); d && *d != SteadyTime::max()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*d - std::chrono::steady_clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }
    int n = poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) break;
  }
  reg.Reset();
  close(wake[0]);
  close(wake[1]);
  return result;
}

}  // namespace

SignalNotifier::SignalNotifier() { Install(); }

int SignalNotifier::Wait(const Context& ctx) const { return WaitSignal(ctx); }

void SignalNotifier::OnSignal(std::function<void(int)> fn) const {
  std::thread([fn = std::move(fn)] {
    int s = WaitSignal(Context::Background());
    if (s != 0) fn(s);
  }).detach();
}

}  // namespace base
