// Processor features, read once: the x86 set (CPUID/XGETBV) and the Arm hardware
// capability sets, as bit sets that the vector helpers test when they choose a kernel
// (simd/cpu/kernel.h).
//
//   if (simd::cpu::X86() & simd::cpu::x86::AVX2) ...
//
// The features are read once, on first use, into atomics: safe from any thread
// (ScopedFeatures, for tests, changes them for the whole process).
#pragma once

#include <atomic>
#include <cstdint>

namespace simd::cpu {

namespace x86 {
enum Feature : std::uint64_t {
  SSE = 1ull << 0,  // always set
  SSE2 = 1ull << 1,
  SSE3 = 1ull << 2,
  SSE41 = 1ull << 3,
  SSE42 = 1ull << 4,
  // bit 5 reserved
  SSSE3 = 1ull << 6,
  AVX = 1ull << 7,
  AVX2 = 1ull << 8,
  AVX512BF16 = 1ull << 9,
  AVX512BITALG = 1ull << 10,
  AVX512BW = 1ull << 11,
  AVX512CD = 1ull << 12,
  AVX512DQ = 1ull << 13,
  AVX512ER = 1ull << 14,
  AVX512F = 1ull << 15,
  AVX512IFMA = 1ull << 16,
  AVX512PF = 1ull << 17,
  AVX512VBMI = 1ull << 18,
  AVX512VBMI2 = 1ull << 19,
  AVX512VL = 1ull << 20,
  AVX512VNNI = 1ull << 21,
  // bit 22 reserved
  AVX512VPOPCNTDQ = 1ull << 23,
  CMOV = 1ull << 24,  // always set
};
// The set of this processor; AVX and AVX-512 only when the system saves their state.
// Empty on other architectures.
std::uint64_t ABI();
}  // namespace x86

namespace arm {
// The 32-bit Arm hardware capabilities (hwcap then hwcap2), in the kernel's order.
enum Feature : std::uint64_t {
  SWP = 1ull << 0,
  HALF = 1ull << 1,
  THUMB = 1ull << 2,
  BIT26 = 1ull << 3,
  FASTMUL = 1ull << 4,
  FPA = 1ull << 5,
  VFP = 1ull << 6,
  EDSP = 1ull << 7,
  JAVA = 1ull << 8,
  IWMMXT = 1ull << 9,
  CRUNCH = 1ull << 10,
  THUMBEE = 1ull << 11,
  NEON = 1ull << 12,
  VFPV3 = 1ull << 13,
  VFPV3D16 = 1ull << 14,
  TLS = 1ull << 15,
  VFPV4 = 1ull << 16,
  IDIVA = 1ull << 17,
  IDIVT = 1ull << 18,
  VFPD32 = 1ull << 19,
  LPAE = 1ull << 20,
  EVTSTRM = 1ull << 21,
  AES = 1ull << 22,
  PMULL = 1ull << 23,
  SHA1 = 1ull << 24,
  SHA2 = 1ull << 25,
  CRC32 = 1ull << 26,
};
std::uint64_t ABI();  // empty unless built for 32-bit Arm
}  // namespace arm

namespace arm64 {
enum Feature : std::uint64_t {
  FP = 1ull << 0,
  ASIMD = 1ull << 1,
  EVTSTRM = 1ull << 2,
  AES = 1ull << 3,
  PMULL = 1ull << 4,
  SHA1 = 1ull << 5,
  SHA2 = 1ull << 6,
  CRC32 = 1ull << 7,
  ATOMICS = 1ull << 8,
  FPHP = 1ull << 9,
  ASIMDHP = 1ull << 10,
  CPUID = 1ull << 11,
  ASIMDRDM = 1ull << 12,
  JSCVT = 1ull << 13,
  FCMA = 1ull << 14,
  LRCPC = 1ull << 15,
  DCPOP = 1ull << 16,
  SHA3 = 1ull << 17,
  SM3 = 1ull << 18,
  SM4 = 1ull << 19,
  ASIMDDP = 1ull << 20,
  SHA512 = 1ull << 21,
  SVE = 1ull << 22,
  ASIMDFHM = 1ull << 23,
};
std::uint64_t ABI();  // empty unless built for 64-bit Arm
}  // namespace arm64

namespace detail {
inline constexpr std::uint64_t kUnread = ~0ull;
inline std::atomic<std::uint64_t> x86Set{kUnread}, armSet{kUnread}, arm64Set{kUnread};
std::uint64_t Load(std::atomic<std::uint64_t>& set);
}  // namespace detail

// The process's feature sets (read on first use if Init has not run).
inline std::uint64_t X86() {
  std::uint64_t v = detail::x86Set.load(std::memory_order_relaxed);
  return v != detail::kUnread ? v : detail::Load(detail::x86Set);
}
inline std::uint64_t ARM() {
  std::uint64_t v = detail::armSet.load(std::memory_order_relaxed);
  return v != detail::kUnread ? v : detail::Load(detail::armSet);
}
inline std::uint64_t ARM64() {
  std::uint64_t v = detail::arm64Set.load(std::memory_order_relaxed);
  return v != detail::kUnread ? v : detail::Load(detail::arm64Set);
}

// Reads the feature sets.
void Init();

// Tests: the helpers see these sets instead while the guard lives (e.g. all zero to
// force the scalar paths), and every Kernel chooses again at its next call, when the
// guard begins and when it ends. Not for concurrent use with other overrides.
class ScopedFeatures {
 public:
  ScopedFeatures(std::uint64_t x86, std::uint64_t arm, std::uint64_t arm64);
  ~ScopedFeatures();
  ScopedFeatures(const ScopedFeatures&) = delete;
  ScopedFeatures& operator=(const ScopedFeatures&) = delete;

 private:
  std::uint64_t saved_[3];
};

}  // namespace simd::cpu
