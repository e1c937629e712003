// A vector kernel chosen once from the processor's features: its chooser runs at the
// first call, and every call after that is one indirect call with no feature test.
//
//   bool ValidAVX2(std::string_view s);
//   bool ValidPlain(std::string_view s);
//   auto ChooseValid() { return simd::cpu::X86() & simd::cpu::x86::AVX2 ? ValidAVX2 : ValidPlain; }
//   constexpr simd::cpu::Kernel<ChooseValid> valid;
//   ... valid(s) ...
//
// A ScopedFeatures override sends every kernel back to its chooser, so that tests reach
// each path. Kernels may be called from any number of threads at once.
#pragma once

#include <atomic>
#include <utility>

namespace simd::cpu {
namespace detail {

// A kernel as the overrides see it: set when it first chose, so that they can reset it.
struct KernelSlot {
  void (*reset)();
  KernelSlot* next = nullptr;
  bool listed = false;
};

// Runs choose (which stores the kernel) and lists the slot, under the lock that the
// overrides hold while they change the feature sets and reset the listed kernels.
void Choose(KernelSlot& slot, void (*choose)());

template <class Fn, auto kChoose>
struct KernelOf;

template <class R, class... A, auto kChoose>
struct KernelOf<R (*)(A...), kChoose> {
  static R First(A... a) {
    Choose(slot, [] { fn.store(kChoose(), std::memory_order_relaxed); });
    return fn.load(std::memory_order_relaxed)(std::forward<A>(a)...);
  }
  static inline std::atomic<R (*)(A...)> fn{&First};
  static inline KernelSlot slot{[] { fn.store(&First, std::memory_order_relaxed); }};
};

}  // namespace detail

// kChoose: a function that returns the kernel (a function pointer) for the feature sets
// of X86(), ARM() and ARM64().
template <auto kChoose>
struct Kernel {
  using Of = detail::KernelOf<decltype(kChoose()), kChoose>;

  template <class... A>
  decltype(auto) operator()(A&&... a) const {
    return Of::fn.load(std::memory_order_relaxed)(std::forward<A>(a)...);
  }
};

}  // namespace simd::cpu
