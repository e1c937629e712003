#include "base/ticker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "base/signal.h"

namespace base {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPeriod = 20ms;

// Which tick of the schedule t is; -1 when t is not on it.
long Index(const Ticker& tk, SteadyTime t) {
  auto d = t - tk.Start();
  if (d % kPeriod != Duration(0)) return -1;
  return static_cast<long>(d / kPeriod);
}

TEST(Ticker, TicksKeepToTheSchedule) {
  Ticker tk(kPeriod);
  EXPECT_FALSE(tk.err());
  auto ctx = Context::Background();
  long prev = 0;
  for (int i = 0; i < 4; ++i) {
    SteadyTime tick;
    ASSERT_TRUE(tk.Wait(ctx, &tick));
    EXPECT_GE(Clock::now(), tick);  // never early
    long k = Index(tk, tick);
    EXPECT_GT(k, prev);
    prev = k;
  }
  EXPECT_GE(prev, 4);
}

TEST(Ticker, SlowConsumerGetsOneStaleTickThenTheSchedule) {
  Ticker tk(kPeriod);
  std::this_thread::sleep_for(5 * kPeriod + kPeriod / 2);
  auto ctx = Context::Background();
  SteadyTime first, second;
  ASSERT_TRUE(tk.Wait(ctx, &first));
  auto afterFirst = Clock::now();
  EXPECT_EQ(Index(tk, first), 1);  // the first missed tick waited in the buffer
  ASSERT_TRUE(tk.Wait(ctx, &second));
  long k = Index(tk, second);
  EXPECT_GE(k, 6);  // ticks 2..5 were dropped
  EXPECT_GE(second, afterFirst);
  EXPECT_EQ(tk.WallOf(second).Sub(tk.StartWall()), std::chrono::duration_cast<Duration>(second - tk.Start()));
}

TEST(Ticker, CancellationWinsOverPendingTick) {
  Ticker tk(kPeriod);
  std::this_thread::sleep_for(2 * kPeriod);
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  SteadyTime tick;
  EXPECT_FALSE(tk.Wait(ctx, &tick));
  // The tick is still there for a live context.
  EXPECT_TRUE(tk.Wait(Context::Background(), &tick));
  EXPECT_EQ(Index(tk, tick), 1);
}

TEST(Ticker, WaitEndsWithContext) {
  Ticker tk(1h);
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30ms);
  SteadyTime tick{};
  auto t0 = Clock::now();
  EXPECT_FALSE(tk.Wait(ctx, &tick));
  EXPECT_LT(Clock::now() - t0, 10s);
}

TEST(Ticker, StopAndBadPeriod) {
  Ticker tk(kPeriod);
  std::this_thread::sleep_for(2 * kPeriod);
  tk.Stop();
  auto [ctx, cancel] = WithTimeout(Context::Background(), 3 * kPeriod);
  SteadyTime tick;
  EXPECT_FALSE(tk.Wait(ctx, &tick));  // the pending tick went with Stop

  for (Duration bad : {Duration(0), Duration(-1)}) {
    Ticker never(bad);
    EXPECT_EQ(never.err().Text(), "non-positive interval for NewTicker");
    auto [c, cn] = WithTimeout(Context::Background(), 10ms);
    EXPECT_FALSE(never.Wait(c, &tick));
  }
}

// Signals are process-wide: each case runs in a fresh process (re-executed, so that no
// threads of earlier tests are around).
class SignalNotifierTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void FirstSignalBody() {
  SignalNotifier sig;
  raise(SIGTERM);  // before anyone waits: kept
  if (sig.Wait(Context::Background()) != SIGTERM) std::_Exit(1);
  if (sig.Wait(Context::Background()) != SIGTERM) std::_Exit(2);  // stays reported
  raise(SIGINT);                                                  // back to the default action
  std::_Exit(3);
}

TEST_F(SignalNotifierTest, FirstSignalWakesSecondKills) {
  EXPECT_EXIT(FirstSignalBody(), testing::KilledBySignal(SIGINT), "");
}

void WatcherBody() {
  SignalNotifier sig;
  auto [root, cancel] = WithCancel(Context::Background());
  sig.OnSignal([c = cancel](int) { c(); });
  std::thread([] {
    std::this_thread::sleep_for(20ms);
    kill(getpid(), SIGINT);
  }).detach();
  if (!root.WaitUntil(Clock::now() + 10s)) std::_Exit(1);
  if (!root.Err().Is(ErrCanceled())) std::_Exit(2);
  kill(getpid(), SIGTERM);  // the other signal has its default action again too
  std::this_thread::sleep_for(10s);
  std::_Exit(4);
}

TEST_F(SignalNotifierTest, WatcherThreadCancelsContext) {
  EXPECT_EXIT(WatcherBody(), testing::KilledBySignal(SIGTERM), "");
}

void ContextEndsBody() {
  SignalNotifier sig;
  auto [ctx, cancel] = WithTimeout(Context::Background(), 20ms);
  std::_Exit(sig.Wait(ctx) == 0 ? 0 : 1);
}

TEST_F(SignalNotifierTest, WaitReturnsWhenContextEnds) {
  EXPECT_EXIT(ContextEndsBody(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace base
