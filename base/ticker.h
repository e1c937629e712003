// A fixed-rate ticker on the steady clock: tick k is due at start + k*period. Like a
// channel with room for one tick: a consumer that falls behind finds the first missed
// tick waiting and the others dropped; later ticks keep to the original schedule.
//
// Safe for concurrent use: Stop may run while another thread waits (that wait then
// delivers no tick and returns when its context ends). A Wait borrows its context for
// the call only.
//
//   base::Ticker t(1s);
//   base::SteadyTime tick;
//   while (t.Wait(ctx, &tick)) { ... t.WallOf(tick) ... }
#pragma once

#include <cstdint>
#include <mutex>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/time.h"

namespace base {

class Ticker {
 public:
  // Starts now. A period that is not positive gives a ticker that never ticks and
  // whose err() says so; callers check periods before.
  explicit Ticker(Duration period);

  // "non-positive interval for NewTicker" for a period that is not positive.
  Error err() const;

  // Waits for the next tick or the end of ctx. Returns true with *tick (the tick's
  // scheduled time) for a tick, false when ctx ended first or was already over; when
  // both a tick and ctx's end are pending, the end wins.
  bool Wait(const Context& ctx, SteadyTime* tick);

  // No more ticks; a pending one is dropped. Wait then returns only when ctx ends.
  void Stop();

  SteadyTime Start() const { return start_; }
  // The wall-clock time of the start, and of a tick (start plus the steady-clock
  // distance), so that differences of wall times match the schedule.
  Time StartWall() const { return startWall_; }
  Time WallOf(SteadyTime tick) const;

 private:
  // Marks every tick due by now as fired into the one-place buffer.
  void Fire(SteadyTime now);

  const Duration period_;
  const SteadyTime start_;
  const Time startWall_;
  std::mutex mu_;
  std::int64_t next_ = 1;     // the next tick not yet fired
  std::int64_t pending_ = 0;  // the tick in the buffer; 0 for none
  bool stopped_ = false;
};

}  // namespace base
