// Error values: cheap to copy, empty means success, causes stay reachable.
//
//   base::Error err = base::Errorf("decoding {}: {}", base::Quote(name), base::Wrap(cause));
//   if (err.Is(kEOF)) ...                  // identity of a sentinel anywhere in the chain
//   if (auto* u = base::As<Usage>(err)) ... // first error of that type in the chain
//   base::Ignore(body.Close());             // dropped on purpose, with the reason beside it
//
// Error objects are immutable once made, so an Error and its copies may be read and
// copied from any threads at once; one Error variable is assigned by one thread at a
// time.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace base {

class Error;

// Every error object derives from ErrorBase. Objects are immutable once shared.
class ErrorBase {
 public:
  virtual ~ErrorBase() = default;
  // The error's full text.
  virtual std::string Message() const = 0;
  // The wrapped cause, or an empty Error.
  virtual Error Unwrap() const;
};

class [[nodiscard]] Error {
 public:
  Error() = default;
  Error(std::nullptr_t) {}
  explicit Error(std::shared_ptr<const ErrorBase> p) : p_(std::move(p)) {}

  explicit operator bool() const { return p_ != nullptr; }
  bool ok() const { return p_ == nullptr; }

  // The error's text; empty for success.
  std::string Text() const { return p_ ? p_->Message() : std::string(); }
  Error Unwrap() const;

  // True when this error, or any cause in its chain, is the same object as target.
  bool Is(const Error& target) const;
  // Identity of the error objects themselves (no chain walk).
  bool operator==(const Error& o) const { return p_ == o.p_; }

  const ErrorBase* get() const { return p_.get(); }
  const std::shared_ptr<const ErrorBase>& ptr() const { return p_; }

 private:
  std::shared_ptr<const ErrorBase> p_;
};

inline Error ErrorBase::Unwrap() const { return Error(); }
inline Error Error::Unwrap() const { return p_ ? p_->Unwrap() : Error(); }
inline bool Error::Is(const Error& target) const {
  if (!target) return !*this;
  for (Error e = *this; e; e = e.Unwrap()) {
    if (e.p_ == target.p_) return true;
  }
  return false;
}

// Drops a result on purpose. Errors and results are must-use; a call site that has
// nothing to do with one says so with Ignore and a comment on why.
template <class T>
constexpr void Ignore(T&&) noexcept {}

// A plain error with a message and an optional cause.
class SimpleError : public ErrorBase {
 public:
  explicit SimpleError(std::string msg, Error cause = {}) : msg_(std::move(msg)), cause_(std::move(cause)) {}
  std::string Message() const override { return msg_; }
  Error Unwrap() const override { return cause_; }

 private:
  std::string msg_;
  Error cause_;
};

// A new error with the given text. Each call makes a distinct identity.
inline Error New(std::string msg) { return Error(std::make_shared<SimpleError>(std::move(msg))); }

// Makes an error of a concrete type derived from ErrorBase.
template <class T, class... Args>
Error Make(Args&&... args) {
  static_assert(std::is_base_of_v<ErrorBase, T>);
  return Error(std::make_shared<const T>(std::forward<Args>(args)...));
}

// The first error of type T in the chain starting at err, or nullptr.
template <class T>
const T* As(const Error& err) {
  for (Error e = err; e; e = e.Unwrap()) {
    if (auto* t = dynamic_cast<const T*>(e.get())) return t;
  }
  return nullptr;
}

// Only the error object itself (no chain walk): used where a caller must see the
// very value and not one that wraps it.
template <class T>
const T* Exactly(const Error& err) {
  return dynamic_cast<const T*>(err.get());
}

// Marks an argument of Errorf as the cause: printed as its text, kept reachable.
struct Wrapped {
  Error err;
};
inline Wrapped Wrap(Error err) { return Wrapped{std::move(err)}; }

namespace detail {
inline void FindCause(Error&) {}
template <class A, class... Rest>
void FindCause(Error& out, const A& a, const Rest&... rest) {
  if constexpr (std::is_same_v<std::decay_t<A>, Wrapped>) {
    if (!out) out = a.err;
  }
  FindCause(out, rest...);
}
}  // namespace detail

// Formats a message with fmt; the first Wrap(...) argument becomes the cause.
template <class... Args>
Error Errorf(fmt::format_string<Args...> f, Args&&... args) {
  Error cause;
  detail::FindCause(cause, args...);
  return Error(std::make_shared<SimpleError>(fmt::format(f, std::forward<Args>(args)...), std::move(cause)));
}

}  // namespace base

template <>
struct fmt::formatter<base::Error> : fmt::formatter<std::string_view> {
  auto format(const base::Error& e, format_context& ctx) const {
    std::string s = e ? e.Text() : std::string("<nil>");
    return fmt::formatter<std::string_view>::format(s, ctx);
  }
};

template <>
struct fmt::formatter<base::Wrapped> : fmt::formatter<base::Error> {
  auto format(const base::Wrapped& w, format_context& ctx) const {
    return fmt::formatter<base::Error>::format(w.err, ctx);
  }
};
