/*
 * Checks the x86 set against the flags the kernel reports in /proc/cpuinfo, and that
 * ScopedFeatures replaces and then restores all three sets. It also checks that a Kernel runs its
 * chooser once, runs it again after each override, and gives correct results when many threads
 * make its first call at once.
 */
#include "simd/cpu/cpu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simd/cpu/kernel.h"

namespace simd::cpu {
namespace {

#if defined(__x86_64__)
// The kernel's "flags" line lists what the processor offers and the system enables.
std::set<std::string> CpuinfoFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test; only the first "flags" line, that of the first
    // processor listed, is used.
    if (line.rfind("flags", 0) == 0) {
      // When there is no colon, find gives npos and npos + 1 wraps to 0, so the whole line is
      // split.
      std::istringstream words(line.substr(line.find(':') + 1));
      std::set<std::string> flags;
      for (std::string w; words >> w;) flags.insert(w);
      return flags;
    }
  }
  // No file or no flags line gives an empty set, and the test then skips.
  return {};
}

TEST(CpuTest, X86SetAgreesWithKernel) {
  std::set<std::string> flags = CpuinfoFlags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
  const struct {
    const char* name;
    std::uint64_t bit;
  } cases[] = {
      {"sse2", x86::SSE2},
      {"pni", x86::SSE3},
      {"ssse3", x86::SSSE3},
      {"sse4_1", x86::SSE41},
      {"sse4_2", x86::SSE42},
      {"avx", x86::AVX},
      {"avx2", x86::AVX2},
      {"avx512f", x86::AVX512F},
      {"avx512bw", x86::AVX512BW},
      {"avx512cd", x86::AVX512CD},
      {"avx512dq", x86::AVX512DQ},
      {"avx512vl", x86::AVX512VL},
      {"avx512vbmi", x86::AVX512VBMI},
      {"avx512_vnni", x86::AVX512VNNI},
      {"avx512_bf16", x86::AVX512BF16},
  };
  std::uint64_t set = X86();
  for (const auto& c : cases) {
    EXPECT_EQ((set & c.bit) != 0, flags.count(c.name) != 0) << c.name;
  }
  // ABI sets SSE and CMOV unconditionally.
  EXPECT_EQ(set & (x86::SSE | x86::CMOV), x86::SSE | x86::CMOV);
  // Bits 5, 22 and every bit from 25 up are assigned no feature, so ABI must leave them clear.
  EXPECT_EQ(set & ((1ull << 5) | (1ull << 22) | ~((1ull << 25) - 1)), 0u) << "reserved bits";
  // On x86-64 the Arm reads compile to functions that return 0.
  EXPECT_EQ(ARM(), 0u);
  EXPECT_EQ(ARM64(), 0u);
}
#endif

TEST(CpuTest, ScopedFeaturesReplaceAndRestore) {
  // Reads the sets before the snapshot, so x, a and a64 are real values.
  Init();
  std::uint64_t x = X86(), a = ARM(), a64 = ARM64();
  {
    // ARM64 is given a nonzero value to show that each set is replaced on its own.
    ScopedFeatures none(0, 0, arm64::ASIMD);
    EXPECT_EQ(X86(), 0u);
    EXPECT_EQ(ARM64(), arm64::ASIMD);
  }
  EXPECT_EQ(X86(), x);
  EXPECT_EQ(ARM(), a);
  EXPECT_EQ(ARM64(), a64);
  // After the guard ends, the restored set still equals a fresh read.
  EXPECT_EQ(x86::ABI(), x);
}

// A kernel whose two paths tell which one ran, and whose chooser counts its runs.
std::atomic<int> choices{0};
int Plain(int x) { return x; }
int Wide(int x) { return -x; }
int (*ChooseSign())(int) {
  // choices counts chooser runs, which the kernel test compares against.
  ++choices;
  return X86() & x86::AVX2 ? Wide : Plain;
}
constexpr Kernel<ChooseSign> sign;

TEST(KernelTest, ChosenOnceAndAgainAfterEachOverride) {
  const bool wide = (X86() & x86::AVX2) != 0;
  // base is read before sign's first call, so the first call adds exactly one.
  const int base = choices;
  EXPECT_EQ(sign(3), wide ? -3 : 3);
  EXPECT_EQ(sign(4), wide ? -4 : 4);
  // The second call goes through the stored pointer without choosing.
  EXPECT_EQ(choices, base + 1);
  {
    ScopedFeatures none(0, 0, 0);
    // The guard's override reset sign, so this call chooses again, now from an empty x86 set,
    // which gives Plain.
    EXPECT_EQ(sign(5), 5);
    EXPECT_EQ(sign(6), 6);
    EXPECT_EQ(choices, base + 2);
    // The inner guard saves the outer guard's zeros and then resets sign again.
    ScopedFeatures all(x86::AVX2, 0, 0);
    EXPECT_EQ(sign(7), -7);
    EXPECT_EQ(choices, base + 3);
  }
  // Both destructors reset sign, but no call comes between them, so the chooser runs once more
  // here.
  EXPECT_EQ(sign(8), wide ? -8 : 8);
  EXPECT_EQ(sign(9), wide ? -9 : 9);
  EXPECT_EQ(choices, base + 4);  // once after both overrides ended
}

// Threads that make a kernel's first call at once each get its answer.
int Twice(int x) { return 2 * x; }
int (*ChooseTwice())(int) { return Twice; }
constexpr Kernel<ChooseTwice> twice;

TEST(KernelTest, FirstCallsFromManyThreads) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Several threads can enter First together; Choose runs them one after another, and every
    // chooser run stores the same function.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        if (twice(t + i) != 2 * (t + i)) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace simd::cpu
