#include "base/context.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace base {

const Error& ErrCanceled() {
  static const Error e = New("context canceled");
  return e;
}

const Error& ErrDeadlineExceeded() {
  static const Error e = New("context deadline exceeded");
  return e;
}

namespace detail {

struct ContextState {
  enum Kind { kBackground, kTODO, kCancel };
  explicit ContextState(Kind k) : kind(k) {}
  ~ContextState();

  const Kind kind;
  std::optional<SteadyTime> deadline;

  std::mutex mu;
  std::condition_variable cv;
  std::atomic<bool> done{false};
  Error err;  // written once, before done is set; read freely after
  std::map<std::uint64_t, std::function<void()>> callbacks;
  std::uint64_t nextID = 1;
  std::uint64_t runningID = 0;  // the callback being run by the ending thread
  std::thread::id ender;

  // The registration with the parent that cancels this context with it.
  WakeupRegistration parentReg;

  // Guarded by the timer's mutex.
  bool inTimer = false;
  std::multimap<SteadyTime, std::weak_ptr<ContextState>>::iterator timerIt;
};

}  // namespace detail

using detail::ContextState;

namespace {

void End(const std::shared_ptr<ContextState>& s, Error err);

// One process-wide thread ends contexts at their deadlines. It is started on first use
// and never joined; its state is never destroyed, so it cannot hold up or trip the exit.
class Timer {
 public:
  static Timer& Get() {
    static Timer* t = [] {
      auto* p = new Timer();
      // A forked child has no timer thread: it starts its own on first use.
      pthread_atfork([] { Get().mu_.lock(); }, [] { Get().mu_.unlock(); },
                     [] {
                       Get().started_ = false;
                       Get().mu_.unlock();
                     });
      return p;
    }();
    return *t;
  }

  void Add(const std::shared_ptr<ContextState>& s, SteadyTime when) {
    std::lock_guard<std::mutex> lock(mu_);
    s->timerIt = q_.emplace(when, s);
    s->inTimer = true;
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();
    }
    if (s->timerIt == q_.begin()) cv_.notify_one();
  }

  void Remove(ContextState* s) {
    std::lock_guard<std::mutex> lock(mu_);
    if (s->inTimer) {
      q_.erase(s->timerIt);
      s->inTimer = false;
    }
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (q_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto it = q_.begin();
      const SteadyTime when = it->first;  // a copy: the entry may go while we wait
      if (std::chrono::steady_clock::now() < when) {
        cv_.wait_until(lock, when);
        continue;
      }
      std::shared_ptr<ContextState> s = it->second.lock();
      if (s) s->inTimer = false;  // only touched while the state is alive
      q_.erase(it);
      if (!s) continue;
      lock.unlock();
      End(s, ErrDeadlineExceeded());
      s.reset();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<SteadyTime, std::weak_ptr<ContextState>> q_;
  bool started_ = false;
};

// Ends s with err unless it has ended already; runs its callbacks on this thread.
void End(const std::shared_ptr<ContextState>& s, Error err) {
  {
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->done.load(std::memory_order_relaxed)) return;
    s->err = std::move(err);
    s->ender = std::this_thread::get_id();
    s->done.store(true, std::memory_order_release);
  }
  s->cv.notify_all();
  if (s->deadline) Timer::Get().Remove(s.get());
  // One at a time, so that a registration being reset can wait for its own callback.
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(s->mu);
      if (s->callbacks.empty()) break;
      auto it = s->callbacks.begin();
      s->runningID = it->first;
      fn = std::move(it->second);
      s->callbacks.erase(it);
    }
    fn();
    fn = nullptr;
    {
      std::lock_guard<std::mutex> lock(s->mu);
      s->runningID = 0;
    }
    s->cv.notify_all();
  }
}

bool CanEnd(const std::shared_ptr<ContextState>& s) { return s && s->kind == ContextState::kCancel; }

// Ends s when its deadline has passed, even before the timer thread gets to it.
bool CheckDeadline(const std::shared_ptr<ContextState>& s) {
  if (s->deadline && std::chrono::steady_clock::now() >= *s->deadline) {
    End(s, ErrDeadlineExceeded());
    return true;
  }
  return false;
}

const std::shared_ptr<ContextState>& BackgroundState() {
  static auto* s = new std::shared_ptr<ContextState>(std::make_shared<ContextState>(ContextState::kBackground));
  return *s;
}

const std::shared_ptr<ContextState>& TODOState() {
  static auto* s = new std::shared_ptr<ContextState>(std::make_shared<ContextState>(ContextState::kTODO));
  return *s;
}

}  // namespace

detail::ContextState::~ContextState() = default;

struct ContextAccess {
  static Context Make(std::shared_ptr<ContextState> s) { return Context(std::move(s)); }
};

WakeupRegistration& WakeupRegistration::operator=(WakeupRegistration&& o) noexcept {
  if (this != &o) {
    Reset();
    state_ = std::move(o.state_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

void WakeupRegistration::Reset() {
  if (!state_) return;
  {
    std::unique_lock<std::mutex> lock(state_->mu);
    if (state_->callbacks.erase(id_) == 0) {
      // Already taken by the ending thread: wait until it has finished, unless this is
      // that thread (a callback dropping its own registration).
      state_->cv.wait(lock, [&] { return state_->runningID != id_ || state_->ender == std::this_thread::get_id(); });
    }
  }
  state_.reset();
  id_ = 0;
}

Context Context::Background() { return Context(BackgroundState()); }
Context Context::TODO() { return Context(TODOState()); }

bool Context::IsTODO() const { return state_ && state_->kind == ContextState::kTODO; }

Error Context::Err() const {
  if (!CanEnd(state_)) return Error();
  if (!state_->done.load(std::memory_order_acquire) && !CheckDeadline(state_)) return Error();
  return state_->err;
}

std::optional<SteadyTime> Context::Deadline() const {
  if (!state_) return std::nullopt;
  return state_->deadline;
}

WakeupRegistration Context::OnDone(std::function<void()> fn) const {
  if (!CanEnd(state_)) return {};
  CheckDeadline(state_);
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (!state_->done.load(std::memory_order_relaxed)) {
      std::uint64_t id = state_->nextID++;
      state_->callbacks.emplace(id, std::move(fn));
      return WakeupRegistration(state_, id);
    }
  }
  fn();
  return {};
}

bool Context::WaitUntil(SteadyTime until) const {
  if (!CanEnd(state_)) {
    std::this_thread::sleep_until(until);
    return false;
  }
  SteadyTime limit = until;
  if (state_->deadline && *state_->deadline < limit) limit = *state_->deadline;
  {
    std::unique_lock<std::mutex> lock(state_->mu);
    state_->cv.wait_until(lock, limit, [&] { return state_->done.load(std::memory_order_relaxed); });
    if (state_->done.load(std::memory_order_relaxed)) return true;
  }
  return CheckDeadline(state_);
}

void CancelFunc::operator()() const {
  if (state_) End(state_, ErrCanceled());
}

void CancelFunc::operator()(Error cause) const {
  if (state_) End(state_, cause ? std::move(cause) : ErrCanceled());
}

namespace {

// A child of parent that ends with it; deadline is its own, if earlier than the parent's.
std::pair<Context, CancelFunc> NewChild(const Context& parent, std::optional<SteadyTime> deadline) {
  auto s = std::make_shared<ContextState>(ContextState::kCancel);
  const auto& ps = parent.state();
  std::optional<SteadyTime> pd = ps ? ps->deadline : std::nullopt;
  bool own = deadline && (!pd || *deadline < *pd);
  s->deadline = own ? deadline : pd;
  if (CanEnd(ps)) {
    // The parent owns the callback, so it outlives every run of it.
    ContextState* praw = ps.get();
    std::weak_ptr<ContextState> weak = s;
    s->parentReg = parent.OnDone([praw, weak] {
      if (auto c = weak.lock()) End(c, praw->err);
    });
  }
  if (own && !s->done.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() >= *deadline) {
      End(s, ErrDeadlineExceeded());
    } else if (*deadline != SteadyTime::max()) {
      Timer::Get().Add(s, *deadline);
    }
  }
  return {ContextAccess::Make(s), CancelFunc(s)};
}

}  // namespace

std::pair<Context, CancelFunc> WithCancel(const Context& parent) { return NewChild(parent, std::nullopt); }

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, SteadyTime deadline) {
  return NewChild(parent, deadline);
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout) {
  SteadyTime now = std::chrono::steady_clock::now();
  const auto since = now.time_since_epoch();
  using D = SteadyTime::duration;
  SteadyTime deadline;
  // Saturate rather than overflow the clock's range.
  if (timeout > Duration(0) && timeout >= D::max() - since) {
    deadline = SteadyTime::max();
  } else if (timeout < Duration(0) && timeout < -since) {
    deadline = SteadyTime();  // the clock's epoch: long past
  } else {
    deadline = now + std::chrono::duration_cast<D>(timeout);
  }
  return NewChild(parent, deadline);
}

}  // namespace base
