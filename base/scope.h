// A scope guard: runs a function when the scope it belongs to ends, unless dismissed.
//
//   base::ScopeGuard closeFd([&] { close(fd); });
//   ...
//   closeFd.Dismiss();  // ownership passed on; nothing to undo
//
// A guard belongs to the scope, and so to the thread, that holds it.
#pragma once

#include <utility>

namespace base {

template <class F>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(F f) : f_(std::move(f)) {}
  ScopeGuard(ScopeGuard&& o) noexcept : f_(std::move(o.f_)), active_(std::exchange(o.active_, false)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ScopeGuard& operator=(ScopeGuard&&) = delete;
  ~ScopeGuard() {
    if (active_) f_();
  }

  void Dismiss() { active_ = false; }

 private:
  F f_;
  bool active_ = true;
};

template <class F>
ScopeGuard(F) -> ScopeGuard<F>;

}  // namespace base
