/*
 * Tests contexts end to end. The roots and the absent context never end, and cancellation flows
 * from a context to its descendants only. A deadline ends a context at creation, on the timer
 * thread, or when Err or OnDone checks it. OnDone callbacks run once, on whichever thread ends the
 * context. Several tests lean on the shared state's order: End marks the state done under its
 * mutex before running callbacks one at a time, and WakeupRegistration::Reset waits for a callback
 * already taken unless it runs on the ending thread.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace base {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// None of the three can end, so WaitUntil just sleeps to the limit and returns false, and OnDone
// drops fn without running it and returns an empty registration.
TEST(Context, RootsAndAbsent) {
  Context bg = Context::Background(), todo = Context::TODO(), absent;
  EXPECT_TRUE(absent.IsAbsent());
  EXPECT_FALSE(bg.IsAbsent());
  EXPECT_FALSE(bg.IsTODO());
  EXPECT_TRUE(todo.IsTODO());
  for (const Context* c : {&bg, &todo, &absent}) {
    EXPECT_FALSE(c->Err());
    EXPECT_FALSE(c->Deadline());
    EXPECT_FALSE(c->WaitUntil(Clock::now() + 1ms));
    bool ran = false;
    auto reg = c->OnDone([&] { ran = true; });
    EXPECT_FALSE(ran);
  }
  // Children of the absent context behave like children of the background.
  auto [c, cancel] = WithCancel(absent);
  // An absent parent has no deadline and cannot end, so the child registers nothing with it and
  // only its own cancel ends it.
  EXPECT_FALSE(c.Err());
  cancel();
  EXPECT_TRUE(c.Err() == ErrCanceled());
  EXPECT_EQ(ErrCanceled().Text(), "context canceled");
  EXPECT_EQ(ErrDeadlineExceeded().Text(), "context deadline exceeded");
}

TEST(Context, CancelReachesDescendantsOnly) {
  auto [parent, cancelParent] = WithCancel(Context::Background());
  auto [child, cancelChild] = WithCancel(parent);
  // The grandchild keeps its own one-hour deadline, yet still ends through its registration with
  // child, taking child's error.
  auto [grandchild, cancelGrandchild] = WithTimeout(child, 1h);
  auto [sibling, cancelSibling] = WithCancel(parent);

  cancelChild();
  EXPECT_TRUE(child.Err() == ErrCanceled());
  EXPECT_TRUE(grandchild.Err() == ErrCanceled());
  EXPECT_FALSE(parent.Err());
  EXPECT_FALSE(sibling.Err());

  Error cause = New("stopped by signal");
  // Ending the parent runs each live child's registered callback, which ends that child with the
  // parent's error, so the sibling gets the custom cause.
  cancelParent(cause);
  EXPECT_TRUE(parent.Err() == cause);
  EXPECT_TRUE(sibling.Err() == cause);
  EXPECT_TRUE(child.Err() == ErrCanceled());  // ended before, keeps its error
  // End returns at once when the state is done, so a second cancel leaves the first cause in
  // place.
  cancelParent();
  EXPECT_TRUE(parent.Err() == cause);

  // A child made from an ended parent has ended too.
  auto [late, cancelLate] = WithCancel(parent);
  // OnDone on an ended parent runs the callback at once, so the new child ends inside WithCancel
  // with the parent's cause.
  EXPECT_TRUE(late.Err() == cause);
  CancelFunc{}();  // an empty cancel function does nothing
}

TEST(Context, PassedDeadlineHasEndedAtOnce) {
  // Zero and -1s give deadlines at or before now, which NewChild ends on the spot; Duration::min()
  // is below minus the clock's time since its epoch, so WithTimeout saturates it to the epoch.
  const Duration timeouts[] = {Duration(0), -1s, Duration::min()};
  for (Duration t : timeouts) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), t);
    EXPECT_TRUE(ctx.Err() == ErrDeadlineExceeded()) << t.count();
    EXPECT_TRUE(ctx.Done());
    // A cancel after the deadline ended the context changes nothing.
    cancel();
    EXPECT_TRUE(ctx.Err() == ErrDeadlineExceeded());
  }
  auto [past, cancel] = WithDeadline(Context::Background(), Clock::now() - 1ms);
  bool ran = false;
  // The context has ended already, so OnDone runs the callback on this thread before returning.
  auto reg = past.OnDone([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(past.Err() == ErrDeadlineExceeded());

  // Duration::max() saturates to SteadyTime::max(), which NewChild never hands to the timer, so
  // the context stays live.
  auto [far, cancelFar] = WithTimeout(Context::Background(), Duration::max());
  EXPECT_FALSE(far.Err());
  EXPECT_EQ(*far.Deadline(), SteadyTime::max());
}

TEST(Context, DeadlineEndsFromTimerThread) {
  auto start = Clock::now();
  // now is read inside WithTimeout after start, so the deadline is at least start plus 30ms.
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30ms);
  ASSERT_TRUE(ctx.Deadline());
  EXPECT_GE(*ctx.Deadline(), start + 30ms);
  std::atomic<int> runs{0};
  std::thread::id ranOn;
  std::mutex mu;
  auto reg = ctx.OnDone([&] {
    std::lock_guard<std::mutex> lock(mu);
    ranOn = std::this_thread::get_id();
    ++runs;
  });
  EXPECT_FALSE(ctx.Err());
  // Only the timer thread ends it: nobody looks at the context in the meantime.
  std::this_thread::sleep_for(200ms);
  // Calling Err here would itself end an overdue context on this thread, so one run on a thread
  // other than this one shows the timer thread did it.
  EXPECT_EQ(runs.load(), 1);
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_NE(ranOn, std::this_thread::get_id());
  }
  EXPECT_TRUE(ctx.Err() == ErrDeadlineExceeded());
  cancel();
  EXPECT_EQ(runs.load(), 1);
}

TEST(Context, ChildTakesEarlierDeadline) {
  auto [parent, cancelParent] = WithTimeout(Context::Background(), 40ms);
  // A later deadline of its own loses to the parent's, so longer and plain copy the parent's and
  // add nothing to the timer; they end through the parent's callback.
  auto [longer, c1] = WithTimeout(parent, 1h);
  auto [shorter, c2] = WithTimeout(parent, 1ms);
  auto [plain, c3] = WithCancel(parent);
  EXPECT_EQ(longer.Deadline(), parent.Deadline());
  EXPECT_EQ(plain.Deadline(), parent.Deadline());
  EXPECT_LT(*shorter.Deadline(), *parent.Deadline());
  // WaitUntil caps its wait at the context's deadline, so it returns about 40ms in, not after 10s.
  EXPECT_TRUE(longer.WaitUntil(Clock::now() + 10s));
  EXPECT_TRUE(longer.Err() == ErrDeadlineExceeded());
  EXPECT_TRUE(plain.Err() == ErrDeadlineExceeded());
  EXPECT_TRUE(shorter.Err() == ErrDeadlineExceeded());
}

TEST(Context, WaitUntil) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  auto t0 = Clock::now();
  // Nothing cancels ctx, so the wait runs out, no earlier than its limit, and reports false.
  EXPECT_FALSE(ctx.WaitUntil(t0 + 20ms));
  EXPECT_GE(Clock::now(), t0 + 20ms);
  std::thread th([c = cancel] {
    std::this_thread::sleep_for(20ms);
    c();
  });
  // Woken through the condition variable when the other thread cancels, about 20ms in.
  EXPECT_TRUE(ctx.WaitUntil(Clock::now() + 10s));
  th.join();
  EXPECT_TRUE(ctx.WaitUntil(Clock::now() + 10s));  // already ended: at once
}

TEST(Context, OnDoneOnceFromEndingThread) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<int> runs{0};
  std::atomic<bool> sameThread{false};
  std::thread::id canceller;
  std::mutex mu;
  auto reg = ctx.OnDone([&] {
    std::lock_guard<std::mutex> lock(mu);
    sameThread = std::this_thread::get_id() == canceller;
    ++runs;
  });
  std::atomic<int> dropped{0};
  {
    // Destroying the registration erases its callback before any end, so End finds nothing to run
    // for it.
    auto gone = ctx.OnDone([&] { ++dropped; });
  }  // reset before the end: never runs
  {
    std::vector<std::thread> ths;
    std::atomic<bool> go{false};
    {
      // The lock is held while the thread starts, so it records canceller only once mu is free;
      // the callback reads canceller under the same lock.
      std::lock_guard<std::mutex> lock(mu);
      ths.emplace_back([&, c = cancel] {
        {
          std::lock_guard<std::mutex> lock2(mu);
          canceller = std::this_thread::get_id();
        }
        while (!go) std::this_thread::yield();
        c();
      });
    }
    for (int i = 0; i < 7; ++i) {
      ths.emplace_back([&, c = cancel] {
        while (!go) std::this_thread::yield();
        c(New("other"));
      });
    }
    // Releases all eight threads at once; End's check of done under the state's mutex lets only
    // the first call record an error and run callbacks, whichever cause it carries.
    go = true;
    for (auto& t : ths) t.join();
  }
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(dropped.load(), 0);
  EXPECT_TRUE(ctx.Done());
  (void)sameThread;  // which of the racing threads won is open; the run count is what counts
}

TEST(Context, OnDoneRunsOnCancellingThread) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread::id ranOn;
  // ranOn is written on th and read after join, which orders the two.
  auto reg = ctx.OnDone([&] { ranOn = std::this_thread::get_id(); });
  std::thread::id canceller;
  std::thread th([&, c = cancel] {
    canceller = std::this_thread::get_id();
    c();
  });
  th.join();
  EXPECT_EQ(ranOn, canceller);
}

TEST(Context, ResetWaitsForRunningCallback) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<bool> started{false}, finished{false};
  auto reg = ctx.OnDone([&] {
    started = true;
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  std::thread th([c = cancel] { c(); });
  while (!started) std::this_thread::yield();
  // The callback has already been taken from the map, so Reset erases nothing and waits on the
  // state's condition variable until the ending thread clears runningID.
  reg.Reset();
  EXPECT_TRUE(finished.load());  // the callback's data may now go away
  th.join();
}

TEST(Context, CallbackMayDropItsOwnRegistration) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  WakeupRegistration reg;
  bool ran = false;
  // Move assignment stores the registration in reg before cancel; inside the callback, Reset sees
  // that the ending thread is its own and returns without waiting.
  reg = ctx.OnDone([&] {
    ran = true;
    reg.Reset();  // on the ending thread: no wait, no deadlock
  });
  cancel();
  EXPECT_TRUE(ran);
}

TEST(Context, ManyShortDeadlinesFromManyThreads) {
  std::vector<std::thread> ths;
  std::atomic<int> ended{0};
  for (int t = 0; t < 8; ++t) {
    ths.emplace_back([&, t] {
      auto [parent, cancelParent] = WithCancel(Context::Background());
      for (int i = 0; i < 50; ++i) {
        // Timeouts run from 0 to 2999 microseconds, e.g. t = 2, i = 1 gives (37 + 22) % 3000 = 59;
        // zero ends the context at creation, and every third one is cancelled before the wait.
        auto [ctx, cancel] = WithTimeout(parent, std::chrono::microseconds((i * 37 + t * 11) % 3000));
        if (i % 3 == 0) cancel();
        if (ctx.WaitUntil(Clock::now() + 10s)) ++ended;
      }
      cancelParent();
    });
  }
  for (auto& th : ths) th.join();
  // 8 threads × 50 contexts, each of which must end within its 10s wait, whether by cancel, at
  // creation or by the timer thread.
  EXPECT_EQ(ended.load(), 400);
}

}  // namespace
}  // namespace base
