/*
 * Runs the ticker's schedule on the steady clock with a one-slot buffer. Under mu_, Fire moves due
 * ticks into pending_, keeping only the oldest and advancing next_ past the rest. Wait takes
 * pending_, or sleeps on the context until the next due time and retries. Stop empties the buffer.
 */
#include "base/ticker.h"

#include <limits>

namespace base {

Ticker::Ticker(Duration period) : period_(period), start_(std::chrono::steady_clock::now()), startWall_(Time::Now()) {
  if (period_ <= Duration(0)) stopped_ = true;
}

Error Ticker::err() const {
  if (period_ <= Duration(0)) return New("non-positive interval for NewTicker");
  return Error();
}

namespace {

// start + k*period, saturating at the clock's end.
SteadyTime Due(SteadyTime start, Duration period, std::int64_t k) {
  using D = SteadyTime::duration;
  const auto room = D::max() - start.time_since_epoch();
  if (k > room.count() / period.count()) return SteadyTime::max();
  return start + std::chrono::duration_cast<D>(period * k);
}

}  // namespace

void Ticker::Fire(SteadyTime now) {
  if (stopped_ || Due(start_, period_, next_) > now) return;
  if (pending_ == 0) pending_ = next_;
  // Skip every further tick that is due: the buffer is full, so they are dropped.
  const auto elapsed = (now - start_).count();
  const std::int64_t last = elapsed / std::chrono::duration_cast<SteadyTime::duration>(period_).count();
  // With a 20ms period, next_ 1 and 110ms elapsed, last is 5: tick 1 stays pending, ticks 2 to 5
  // are dropped and next_ becomes 6, due at 120ms.
  next_ = std::max(next_ + 1, last + 1);
}

bool Ticker::Wait(const Context& ctx, SteadyTime* tick) {
  for (;;) {
    // Checked before the buffer, so an ended context wins over a tick already waiting.
    if (ctx.Done()) return false;
    SteadyTime due;
    {
      std::lock_guard<std::mutex> lock(mu_);
      Fire(std::chrono::steady_clock::now());
      if (pending_ != 0) {
        *tick = Due(start_, period_, pending_);
        pending_ = 0;
        return true;
      }
      // A stopped ticker has no due time, so the wait lasts until the context ends.
      due = stopped_ ? SteadyTime::max() : Due(start_, period_, next_);
    }
    if (ctx.WaitUntil(due)) return false;
  }
}

void Ticker::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  stopped_ = true;
  pending_ = 0;
}

Time Ticker::WallOf(SteadyTime tick) const {
  return startWall_.Add(std::chrono::duration_cast<Duration>(tick - start_));
}

}  // namespace base
