/*
 * Reads the processor's features into 64-bit sets: CPUID and XGETBV on x86, the auxiliary vector's
 * hardware capability words on Arm, and zero for any architecture the build is not for. Load
 * caches each set in its header atomic on first use. Every kernel that has run its chooser is kept
 * in a list. An override stores new sets and resets every listed kernel. Choose and Override hold
 * the same mutex, so a kernel cannot choose from the old sets and then miss the reset.
 */
#include "simd/cpu/cpu.h"

#include <mutex>

#include "base/startup.h"
#include "simd/cpu/kernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#if defined(__aarch64__) || defined(__arm__)
#include <sys/auxv.h>
#endif

namespace simd::cpu {

namespace x86 {
#if defined(__x86_64__) || defined(__i386__)
namespace {

// xgetbv with ecx 0 returns XCR0 split across edx:eax, and the two halves are joined here into one
// 64-bit value.
std::uint64_t ReadXCR0() {
  std::uint32_t eax, edx;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (std::uint64_t{edx} << 32) | eax;
}

bool Bit(std::uint32_t reg, int bit) { return (reg >> bit) & 1; }

}  // namespace

std::uint64_t ABI() {
  // SSE and CMOV are set without any test, so they are present even when leaf 1 is missing.
  std::uint64_t set = SSE | CMOV;
  unsigned eax, ebx, ecx, edx;
  unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf < 1) return set;
  __cpuid(1, eax, ebx, ecx, edx);
  if (Bit(edx, 26)) set |= SSE2;
  if (Bit(ecx, 0)) set |= SSE3;
  if (Bit(ecx, 9)) set |= SSSE3;
  if (Bit(ecx, 19)) set |= SSE41;
  if (Bit(ecx, 20)) set |= SSE42;
  bool osxsave = Bit(ecx, 27);
  // XGETBV runs only when the OSXSAVE bit says the system has enabled it; otherwise xcr0 stays 0,
  // and AVX and AVX-512 stay off.
  std::uint64_t xcr0 = osxsave ? ReadXCR0() : 0;
  bool osAVX = (xcr0 & 0x6) == 0x6;                // XMM and YMM state
  bool osAVX512 = osAVX && (xcr0 & 0xE0) == 0xE0;  // opmask, ZMM upper halves, ZMM16-31
  // AVX needs both the processor bit and the system saving YMM state. A processor that reports AVX
  // while XCR0 lacks the YMM bit gets no AVX.
  if (osAVX && Bit(ecx, 28)) set |= AVX;
  // AVX2 and AVX-512 are reported only in leaf 7.
  if (maxLeaf < 7) return set;
  unsigned b7, c7, d7, a7;
  __cpuid_count(7, 0, a7, b7, c7, d7);
  if (osAVX && Bit(b7, 5)) set |= AVX2;
  // Every AVX-512 bit below is tested only under AVX512F with the ZMM state saved, so none of them
  // appears without AVX512F.
  if (osAVX512 && Bit(b7, 16)) {
    set |= AVX512F;
    if (Bit(b7, 17)) set |= AVX512DQ;
    if (Bit(b7, 21)) set |= AVX512IFMA;
    if (Bit(b7, 26)) set |= AVX512PF;
    if (Bit(b7, 27)) set |= AVX512ER;
    if (Bit(b7, 28)) set |= AVX512CD;
    if (Bit(b7, 30)) set |= AVX512BW;
    if (Bit(b7, 31)) set |= AVX512VL;
    if (Bit(c7, 1)) set |= AVX512VBMI;
    if (Bit(c7, 6)) set |= AVX512VBMI2;
    if (Bit(c7, 11)) set |= AVX512VNNI;
    if (Bit(c7, 12)) set |= AVX512BITALG;
    if (Bit(c7, 14)) set |= AVX512VPOPCNTDQ;
    // a7 from subleaf 0 gives the highest subleaf of leaf 7, so subleaf 1 is read only when it
    // exists.
    if (a7 >= 1) {
      unsigned a71, b71, c71, d71;
      __cpuid_count(7, 1, a71, b71, c71, d71);
      if (Bit(a71, 5)) set |= AVX512BF16;
    }
  }
  return set;
}
#else
std::uint64_t ABI() { return 0; }
#endif
}  // namespace x86

namespace arm {
#if defined(__arm__)
std::uint64_t ABI() {
  // hwcap keeps bits 0 to 21 and hwcap2 its bits 0 to 4, which move up to 22 to 26; for example,
  // hwcap2 bit 0 becomes bit 22 (AES in the header).
  std::uint64_t hw = getauxval(AT_HWCAP) & ((1ull << 22) - 1);
  std::uint64_t hw2 = getauxval(AT_HWCAP2) & 0x1F;
  return hw | (hw2 << 22);
}
#else
std::uint64_t ABI() { return 0; }
#endif
}  // namespace arm

namespace arm64 {
#if defined(__aarch64__)
// Keeps hwcap bits 0 to 23, the span of the arm64 enum.
std::uint64_t ABI() { return getauxval(AT_HWCAP) & ((1ull << 24) - 1); }
#else
std::uint64_t ABI() { return 0; }
#endif
}  // namespace arm64

namespace detail {
namespace {

// The kernels that have chosen, and the lock that orders their choices against the
// overrides.
constinit std::mutex kernelLock;
// A singly linked list, newest first, that is only read or changed under kernelLock; slots are
// never removed.
constinit KernelSlot* kernels = nullptr;

// Replaces the feature sets and sends every kernel back to its chooser.
void Override(std::uint64_t x86, std::uint64_t arm, std::uint64_t arm64) {
  std::lock_guard<std::mutex> lock(kernelLock);
  x86Set.store(x86, std::memory_order_relaxed);
  armSet.store(arm, std::memory_order_relaxed);
  arm64Set.store(arm64, std::memory_order_relaxed);
  // Each reset stores First back into its kernel, so the next call runs the chooser against the
  // sets stored just above.
  for (KernelSlot* k = kernels; k != nullptr; k = k->next) k->reset();
}

}  // namespace

std::uint64_t Load(std::atomic<std::uint64_t>& set) {
  // Tells the three atomics apart by address to pick the matching ABI read.
  std::uint64_t v = &set == &x86Set ? x86::ABI() : &set == &armSet ? arm::ABI() : arm64::ABI();
  std::uint64_t expected = kUnread;
  // A concurrent first reader stores the same value; an override already in place wins.
  if (!set.compare_exchange_strong(expected, v, std::memory_order_relaxed)) return expected;
  return v;
}

// The listed flag keeps a slot that chooses again after a reset from being pushed a second time,
// which would make the list loop.
void Choose(KernelSlot& slot, void (*choose)()) {
  std::lock_guard<std::mutex> lock(kernelLock);
  choose();
  if (!slot.listed) {
    slot.listed = true;
    slot.next = kernels;
    kernels = &slot;
  }
}

}  // namespace detail

void Init() {
  BASE_STARTUP_ONCE({
    X86();
    ARM();
    ARM64();
  });
}

// saved_ takes the sets in effect, reading them first if needed, and the destructor stores them
// back.
ScopedFeatures::ScopedFeatures(std::uint64_t x86, std::uint64_t arm, std::uint64_t arm64)
    : saved_{X86(), ARM(), ARM64()} {
  detail::Override(x86, arm, arm64);
}

ScopedFeatures::~ScopedFeatures() { detail::Override(saved_[0], saved_[1], saved_[2]); }

}  // namespace simd::cpu
