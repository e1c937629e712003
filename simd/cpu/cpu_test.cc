#include "simd/cpu/cpu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace simd::cpu {
namespace {

#if defined(__x86_64__)
// The kernel's "flags" line lists what the processor offers and the system enables.
std::set<std::string> CpuinfoFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) == 0) {
      std::istringstream words(line.substr(line.find(':') + 1));
      std::set<std::string> flags;
      for (std::string w; words >> w;) flags.insert(w);
      return flags;
    }
  }
  return {};
}

TEST(CpuTest, X86SetAgreesWithKernel) {
  std::set<std::string> flags = CpuinfoFlags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
  const struct {
    const char* name;
    std::uint64_t bit;
  } cases[] = {
      {"sse2", x86::SSE2},         {"pni", x86::SSE3},          {"ssse3", x86::SSSE3},
      {"sse4_1", x86::SSE41},      {"sse4_2", x86::SSE42},      {"avx", x86::AVX},
      {"avx2", x86::AVX2},         {"avx512f", x86::AVX512F},   {"avx512bw", x86::AVX512BW},
      {"avx512cd", x86::AVX512CD}, {"avx512dq", x86::AVX512DQ}, {"avx512vl", x86::AVX512VL},
      {"avx512vbmi", x86::AVX512VBMI}, {"avx512_vnni", x86::AVX512VNNI},
      {"avx512_bf16", x86::AVX512BF16},
  };
  std::uint64_t set = X86();
  for (const auto& c : cases) {
    EXPECT_EQ((set & c.bit) != 0, flags.count(c.name) != 0) << c.name;
  }
  EXPECT_EQ(set & (x86::SSE | x86::CMOV), x86::SSE | x86::CMOV);
  EXPECT_EQ(set & ((1ull << 5) | (1ull << 22) | ~((1ull << 25) - 1)), 0u) << "reserved bits";
  EXPECT_EQ(ARM(), 0u);
  EXPECT_EQ(ARM64(), 0u);
}
#endif

TEST(CpuTest, ScopedFeaturesReplaceAndRestore) {
  Init();
  std::uint64_t x = X86(), a = ARM(), a64 = ARM64();
  {
    ScopedFeatures none(0, 0, arm64::ASIMD);
    EXPECT_EQ(X86(), 0u);
    EXPECT_EQ(ARM64(), arm64::ASIMD);
  }
  EXPECT_EQ(X86(), x);
  EXPECT_EQ(ARM(), a);
  EXPECT_EQ(ARM64(), a64);
  EXPECT_EQ(x86::ABI(), x);
}

}  // namespace
}  // namespace simd::cpu
