// Contexts: cancellation with a cause, an optional deadline, children cancelled with
// their parent, and wake-up registration for blocking waits.
//
//   auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 5s);
//   ... ctx.Err() is empty until cancel() runs or the deadline passes ...
//
// A Context, its copies and its CancelFunc may be used from any number of threads at once
// (the shared state is locked); a WakeupRegistration is its holder's alone.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/duration.h"
#include "base/error.h"

namespace base {

const Error& ErrCanceled();          // "context canceled"
const Error& ErrDeadlineExceeded();  // "context deadline exceeded"

using SteadyTime = std::chrono::steady_clock::time_point;

namespace detail {
struct ContextState;
}

class Context;

// Unregisters a wake-up when destroyed (or at Reset()). When another thread is running
// the callback at that moment, Reset() waits until it has returned, so the callback's
// data may be released right after; a callback may reset its own registration.
class WakeupRegistration {
 public:
  WakeupRegistration() = default;
  WakeupRegistration(std::shared_ptr<detail::ContextState> s, std::uint64_t id) : state_(std::move(s)), id_(id) {}
  WakeupRegistration(WakeupRegistration&& o) noexcept { *this = std::move(o); }
  WakeupRegistration& operator=(WakeupRegistration&& o) noexcept;
  ~WakeupRegistration() { Reset(); }
  void Reset();

 private:
  std::shared_ptr<detail::ContextState> state_;
  std::uint64_t id_ = 0;
};

class Context {
 public:
  // The empty background context: never cancelled, no deadline.
  static Context Background();
  // The placeholder ("to do") context; like Background, but distinguishable.
  static Context TODO();

  // A default-constructed Context is the absent context (no context at all).
  Context() = default;
  bool IsAbsent() const { return state_ == nullptr; }
  bool IsTODO() const;

  // Empty while the context is live; ErrCanceled(), ErrDeadlineExceeded() or the cause
  // given to the cancel function once it has ended. A passed deadline ends it at once.
  Error Err() const;
  bool Done() const { return static_cast<bool>(Err()); }
  std::optional<SteadyTime> Deadline() const;

  // Runs fn once, from whichever thread ends the context (or at once, on this thread,
  // when it has already ended). fn must be quick and must not block.
  WakeupRegistration OnDone(std::function<void()> fn) const;

  // Blocks until the context ends or `until` passes. Returns true when the context ended.
  bool WaitUntil(SteadyTime until) const;

  const std::shared_ptr<detail::ContextState>& state() const { return state_; }

 private:
  friend struct ContextAccess;
  explicit Context(std::shared_ptr<detail::ContextState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ContextState> state_;
};

// Cancels its context (and the context's children) with ErrCanceled(), or with the cause
// given; later calls do nothing. Safe to call from any thread.
class CancelFunc {
 public:
  CancelFunc() = default;
  explicit CancelFunc(std::shared_ptr<detail::ContextState> s) : state_(std::move(s)) {}
  void operator()() const;
  void operator()(Error cause) const;

 private:
  std::shared_ptr<detail::ContextState> state_;
};

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
// The earlier of the parent's deadline and `deadline`; a deadline that has already
// passed gives a context that has already ended with ErrDeadlineExceeded().
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, SteadyTime deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout);

}  // namespace base
