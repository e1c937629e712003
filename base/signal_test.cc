#include "base/signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace base {
namespace {

using namespace std::chrono_literals;

// The handlers are process-wide and one-shot, so every case runs in a child process of
// its own. The child's body returns its exit status, or ends by a signal.
struct Outcome {
  bool signaled;
  int code;  // the exit status or the signal number
};

Outcome InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WEXITSTATUS(status)};
}

TEST(Signal, FirstSignalIsNoticedSecondEndsTheProcess) {
  for (int first : {SIGINT, SIGTERM}) {
    for (int second : {SIGINT, SIGTERM}) {
      Outcome o = InChild([&] {
        SignalNotifier sig;
        std::atomic<int> seen{0};
        sig.OnSignal([&](int s) { seen = s; });
        raise(first);
        if (sig.Wait(Context::Background()) != first) return 10;
        for (int i = 0; i < 500 && seen == 0; ++i) std::this_thread::sleep_for(2ms);
        if (seen != first) return 11;
        if (sig.Wait(Context::Background()) != first) return 12;  // every later call
        raise(second);
        return 13;  // still alive: the second signal was caught
      });
      EXPECT_TRUE(o.signaled) << first << " then " << second << ": exit " << o.code;
      EXPECT_EQ(o.code, second) << first << " then " << second;
    }
  }
}

TEST(Signal, WaitEndsWithItsContext) {
  Outcome o = InChild([] {
    SignalNotifier sig;
    auto [ctx, cancel] = WithTimeout(Context::Background(), Duration(20ms));
    if (sig.Wait(ctx) != 0) return 10;
    // Still one-shot afterwards: a signal now is noticed, not fatal.
    raise(SIGINT);
    return sig.Wait(Context::Background()) == SIGINT ? 0 : 11;
  });
  EXPECT_FALSE(o.signaled) << "signal " << o.code;
  EXPECT_EQ(o.code, 0);
}

}  // namespace
}  // namespace base
