// Commands made from plain C++ functions. A command function takes, in order:
//
//   - optionally a base::Context (by value or const reference),
//   - its option record: a REFL_DESCRIBE'd struct (required when anything follows),
//   - positional parameters of the supported value types (cli/decode.h); a list
//     (std::vector<T>, or a type deriving from one) takes all remaining arguments and
//     must be the last positional parameter,
//   - optionally a last parameter of type cli::Variadic: the arguments after "--",
//
// and returns void, base::Error, or std::pair<base::Int, base::Error> (the exit status
// and the error; std::tuple works as well). Shapes that do not fit fail to compile.
//
//   base::Error inspect(const inspectConfig& cfg, flows path);
//   cli::CommandFunc{.Help = "Show the caches", .Func = inspect}
//
// A Command builds its option table on first use without a lock, so one thread uses it at
// a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/refl.h"
#include "base/result.h"
#include "cli/decode.h"
#include "cli/function.h"
#include "cli/names.h"
#include "cli/options.h"

namespace cli {

// The arguments after "--", as the last parameter of a command function.
struct Variadic : std::vector<std::string> {
  Variadic() = default;
  explicit Variadic(std::vector<std::string> v) : std::vector<std::string>(std::move(v)) {}
};

namespace detail {

// The part of a command that knows the function's signature.
class binder {
 public:
  virtual ~binder() = default;
  // The signature as a type text without "func": "(main.config, string) error".
  virtual std::string typeText() const = 0;
  // "[options] [string...] -- [command]".
  virtual std::string synopsis() const = 0;
  virtual bool takesContext() const = 0;
  virtual bool variadic() const = 0;
  virtual structOptions options() const = 0;
  // Decodes the record and the positional parameters, checks what is left over and
  // calls the function.
  virtual std::pair<int, base::Error> invoke(const base::Context& ctx, const structDecoder& table,
                                             const optionValues& values, const std::vector<std::string>& positional,
                                             std::vector<std::string> rest) = 0;
};

// Usage errors for positional arguments left over and for misuse of "--".
base::Error checkLeftovers(const std::vector<std::string>& positional, std::size_t used, bool variadic,
                           const std::vector<std::string>& rest);

template <class T>
inline constexpr bool alwaysFalse = false;

struct noOptions {};

template <class R, class... A>
struct signature {
  static constexpr bool known = true;
  using result = R;
  using args = std::tuple<A...>;
};

template <class F>
struct signatureOf {
  static constexpr bool known = false;
};
template <class R, class... A>
struct signatureOf<R (*)(A...)> : signature<R, A...> {};
template <class R, class... A>
struct signatureOf<R (*)(A...) noexcept> : signature<R, A...> {};

template <class M>
struct memberSignature {
  static constexpr bool known = false;
};
template <class C, class R, class... A>
struct memberSignature<R (C::*)(A...)> : signature<R, A...> {};
template <class C, class R, class... A>
struct memberSignature<R (C::*)(A...) const> : signature<R, A...> {};
template <class C, class R, class... A>
struct memberSignature<R (C::*)(A...) noexcept> : signature<R, A...> {};
template <class C, class R, class... A>
struct memberSignature<R (C::*)(A...) const noexcept> : signature<R, A...> {};

template <class F>
  requires requires { &F::operator(); }
struct signatureOf<F> : memberSignature<decltype(&F::operator())> {};

template <class T>
struct isPairLike : std::false_type {};
template <class X, class Y>
struct isPairLike<std::pair<X, Y>> : std::true_type {};
template <class... X>
struct isPairLike<std::tuple<X...>> : std::bool_constant<sizeof...(X) == 2> {};

template <class T>
struct isLongTuple : std::false_type {};
template <class... X>
struct isLongTuple<std::tuple<X...>> : std::bool_constant<(sizeof...(X) > 2)> {};

template <class T>
struct isSingleTuple : std::false_type {};
template <class X>
struct isSingleTuple<std::tuple<X>> : std::true_type {};

enum class resultKind { kNone, kError, kStatusError };

template <class R>
constexpr resultKind checkResult() {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<T>) {
    return resultKind::kNone;
  } else if constexpr (std::is_same_v<T, base::Error>) {
    return resultKind::kError;
  } else if constexpr (isSingleTuple<T>::value) {
    static_assert(std::is_same_v<std::remove_cvref_t<std::tuple_element_t<0, T>>, base::Error>,
                  "cli.Command: expected a function returning (error) but got (");
    return resultKind::kError;
  } else if constexpr (isPairLike<T>::value) {
    static_assert(std::is_same_v<std::remove_cvref_t<std::tuple_element_t<0, T>>, base::Int> &&
                      std::is_same_v<std::remove_cvref_t<std::tuple_element_t<1, T>>, base::Error>,
                  "cli.Command: expected a function returing (int, error) but got (");
    return resultKind::kStatusError;
  } else if constexpr (isLongTuple<T>::value) {
    static_assert(alwaysFalse<T>, "cli.Command: the function returns too many values");
    return resultKind::kNone;
  } else {
    static_assert(alwaysFalse<T>, "cli.Command: expected a function returning (error) but got (");
    return resultKind::kNone;
  }
}

template <class T>
std::string parameterTypeText() {
  if constexpr (std::is_same_v<T, base::Context>) {
    return "context.Context";
  } else if constexpr (std::is_same_v<T, Variadic>) {
    return "...string";
  } else {
    return refl::TypeTextOf<T>();
  }
}

// Whether the i-th of the parameter types A is T.
template <class T, class... A>
constexpr bool argIs(std::size_t i) {
  constexpr bool is[] = {std::is_same_v<std::remove_cvref_t<A>, T>..., false};
  return i < sizeof...(A) && is[i];
}

template <class F, class R, class... A>
class boundFunc final : public binder {
  using Args = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr std::size_t N = sizeof...(A);
  template <std::size_t I>
  using Arg = std::tuple_element_t<I, Args>;

  static constexpr bool kContext = argIs<base::Context, A...>(0);
  static constexpr std::size_t kRecord = kContext ? 1 : 0;
  static constexpr bool kHasRecord = N > kRecord;
  static constexpr bool kVariadic = N > 0 && argIs<Variadic, A...>(N - 1);
  static constexpr std::size_t kFirst = kRecord + 1;
  static constexpr std::size_t kPositional = kHasRecord && N >= kFirst + (kVariadic ? 1 : 0)
                                                 ? N - kFirst - (kVariadic ? 1 : 0)
                                                 : 0;
  static constexpr resultKind kResult = checkResult<R>();

  template <bool Has, class = void>
  struct recordOf {
    using type = noOptions;
  };
  template <class V>
  struct recordOf<true, V> {
    using type = Arg<kRecord>;
  };
  using Record = typename recordOf<kHasRecord>::type;

  static constexpr bool checkRecord() {
    static_assert(std::is_class_v<Record> && !ListType<Record> && (refl::Described<Record> || std::is_empty_v<Record>),
                  "cli.Command: expected a struct as first argument but got ");
    static_assert(std::is_default_constructible_v<Record>,
                  "cli.Command: the option record must be default-constructible");
    return true;
  }

  template <std::size_t I>
  static constexpr bool checkPositional() {
    using T = Arg<kFirst + I>;
    static_assert(!std::is_same_v<T, Variadic>, "cli.Command: cli::Variadic must be the last parameter");
    static_assert(!std::is_same_v<T, base::Context>, "cli.Command: a context must be the first parameter");
    static_assert(isSupportedFieldType<T>(), "makeFieldDecoder called with unsupported type: ");
    static_assert(!ListType<T> || I + 1 == kPositional,
                  "cli.Command: a list parameter takes all remaining arguments and must be the last positional one");
    static_assert(std::is_default_constructible_v<T>,
                  "cli.Command: positional parameters must be default-constructible");
    return true;
  }

  static constexpr bool checkAll() {
    checkRecord();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (checkPositional<I>(), ...);
    }(std::make_index_sequence<kPositional>());
    return true;
  }

 public:
  explicit boundFunc(F f) : f_(std::move(f)) { static_assert(checkAll()); }

  std::string typeText() const override {
    std::string s = "(";
    [[maybe_unused]] std::size_t k = 0;
    ((s += (k++ ? ", " : ""), s += parameterTypeText<std::remove_cvref_t<A>>()), ...);
    s += ")";
    if constexpr (kResult == resultKind::kError) s += " error";
    if constexpr (kResult == resultKind::kStatusError) s += " (int, error)";
    return s;
  }

  std::string synopsis() const override {
    std::string s = "[options]";
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((s += " [" + typeNameOf<Arg<kFirst + I>>() + "]"), ...);
    }(std::make_index_sequence<kPositional>());
    if (kVariadic) s += " -- [command]";
    return s;
  }

  bool takesContext() const override { return kContext; }
  bool variadic() const override { return kVariadic; }
  structOptions options() const override { return makeStructDecoder<Record>(); }

  std::pair<int, base::Error> invoke(const base::Context& ctx, const structDecoder& table, const optionValues& values,
                                     const std::vector<std::string>& positional,
                                     std::vector<std::string> rest) override {
    Args args{};
    if constexpr (kContext) std::get<0>(args) = ctx;
    if constexpr (kHasRecord) {
      if (auto err = table.decode(&std::get<kRecord>(args), values)) return {1, err};
    }
    std::size_t used = 0;
    base::Error err;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((err ? void() : decodePositional<kFirst + I>(args, positional, used, err)), ...);
    }(std::make_index_sequence<kPositional>());
    if (err) return {1, err};
    if (auto e = checkLeftovers(positional, used, kVariadic, rest)) return {1, e};
    if constexpr (kVariadic) std::get<N - 1>(args) = Variadic(std::move(rest));
    return call(args, std::make_index_sequence<N>());
  }

 private:
  template <std::size_t I>
  static void decodePositional(Args& args, const std::vector<std::string>& positional, std::size_t& used,
                               base::Error& err) {
    using T = Arg<I>;
    auto* field = &std::get<I>(args);
    if constexpr (ListType<T>) {
      std::vector<std::string> remaining(positional.begin() + static_cast<std::ptrdiff_t>(used), positional.end());
      used = positional.size();
      err = makeSliceDecoder<T>()(field, remaining);
    } else if (used < positional.size()) {
      err = makeValueDecoder<T>()(field, {positional[used++]});
    } else {
      err = makeValueDecoder<T>()(field, {std::string()});
    }
  }

  template <std::size_t... I>
  std::pair<int, base::Error> call([[maybe_unused]] Args& args, std::index_sequence<I...>) {
    if constexpr (kResult == resultKind::kNone) {
      f_(static_cast<A&&>(std::get<I>(args))...);
      return {0, {}};
    } else if constexpr (kResult == resultKind::kError) {
      base::Error err = [&]() -> base::Error {
        if constexpr (isSingleTuple<std::remove_cvref_t<R>>::value) {
          return std::get<0>(f_(static_cast<A&&>(std::get<I>(args))...));
        } else {
          return f_(static_cast<A&&>(std::get<I>(args))...);
        }
      }();
      return {err ? 1 : 0, err};
    } else {
      auto r = f_(static_cast<A&&>(std::get<I>(args))...);
      return {static_cast<int>(std::get<0>(r)), std::get<1>(r)};
    }
  }

  F f_;
};

}  // namespace detail

// A function value of an accepted shape; empty when default-constructed or null.
class AnyFunc {
 public:
  AnyFunc() = default;
  AnyFunc(std::nullptr_t) {}

  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, AnyFunc> &&
             !std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t>)
  AnyFunc(F f) {
    using D = std::decay_t<F>;
    static_assert(detail::signatureOf<D>::known, "cli.Command: expected a function as argument but got ");
    if constexpr (detail::signatureOf<D>::known) {
      // A null function pointer or an empty std::function is no function.
      if constexpr (std::is_pointer_v<D>) {
        if (f == nullptr) return;
      } else if constexpr (std::is_constructible_v<bool, const D&> && !std::is_convertible_v<const D&, bool>) {
        if (!static_cast<bool>(f)) return;
      }
      b_ = makeBinder(D(std::move(f)), static_cast<typename detail::signatureOf<D>::args*>(nullptr));
    }
  }

  explicit operator bool() const { return b_ != nullptr; }
  detail::binder* binder() const { return b_.get(); }

 private:
  template <class D, class R, class... A>
  static std::shared_ptr<detail::binder> makeBinderFor(D f) {
    return std::make_shared<detail::boundFunc<D, R, A...>>(std::move(f));
  }
  template <class D, class... A>
  static std::shared_ptr<detail::binder> makeBinder(D f, std::tuple<A...>*) {
    return makeBinderFor<D, typename detail::signatureOf<D>::result, A...>(std::move(f));
  }

  std::shared_ptr<detail::binder> b_;
};

// One command: its one-line help for command lists, its description for its help page,
// and its function.
struct CommandFunc {
  std::string Help;
  std::string Desc;
  AnyFunc Func;
};

// The runnable form of a CommandFunc. Configured on first use: the function's shape was
// checked when it was compiled; configure builds the option table (stopping the process
// on a repeated option name) and stops on an empty function.
class Command final : public Function {
 public:
  explicit Command(CommandFunc def) : def_(std::move(def)) {}

  std::pair<int, base::Error> Call(const base::Context& ctx, std::vector<std::string> args,
                                   std::vector<std::string> env) override;
  void configure() override;

  std::string UsageLine() const override;
  std::string Page() const override;
  std::string OneLineHelp() const override;
  std::string GoString() const override;

  const CommandFunc& definition() const { return def_; }
  // The option table; valid after configure.
  const structDecoder& options() const { return opts_.table; }

 private:
  void ensureConfigured() const;

  CommandFunc def_;
  mutable bool configured_ = false;
  mutable structOptions opts_;
  mutable std::string help_;
};

}  // namespace cli
