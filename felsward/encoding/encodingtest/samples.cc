/*
 * Builds test inputs from seeded pseudo-random generators, so a seed always gives the same bytes:
 * log-like text lines, raw random bytes and a repeated pattern. Samples puts them together as
 * named cases sized around a codec's block, so some inputs cross block boundaries.
 */
#include "felsward/encoding/encodingtest/samples.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string_view>

namespace felsward::encoding::encodingtest {

std::string TextLike(std::size_t n, std::uint32_t seed) {
  static constexpr std::string_view kWords[] = {
      "queue",  "packet", "state", "job",     "flow",  "error", "retry", "commit", "offset", "partition",
      "leader", "epoch",  "shard", "replica", "ack",   "timer", "batch", "sealed", "block",  "checksum",
      "level",  "info",   "warn",  "debug",   "trace", "the",   "a",     "of",     "to",     "in"};
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n + 64);
  // Whole lines are appended until n is reached, so the last line may go past n; the resize below
  // trims it to exactly n bytes.
  while (s.size() < n) {
    s += fmt::format("2024-05-{:02} 12:{:02}:{:02} ", rng() % 28 + 1, rng() % 60, rng() % 60);
    for (int w = 2 + static_cast<int>(rng() % 9); w > 0; w--) {
      s += kWords[rng() % std::size(kWords)];
      s += rng() % 5 == 0 ? fmt::format("={} ", rng() % 100000) : " ";
    }
    // Replaces the trailing space left by the last word, ending the line.
    s.back() = '\n';
  }
  s.resize(n);
  return s;
}

std::string Random(std::size_t n, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t v = rng();
    // Each draw fills 8 bytes; the last one copies only what is left, e.g. for n = 13 the second
    // draw copies 5 bytes.
    std::memcpy(s.data() + i, &v, std::min<std::size_t>(8, n - i));
  }
  return s;
}

std::string Repetitive(std::size_t n) {
  std::string s;
  s.reserve(n);
  while (s.size() < n) s += "abcabcabcabcxyz ";
  s.resize(n);
  return s;
}

// With block = 65536 the sizes are 66536 incompressible, 196613 repetitive and 132306 text bytes,
// each longer than one block.
std::vector<Sample> Samples(std::size_t block) {
  return {
      {"empty", ""},
      {"one byte", "x"},
      {"short text", TextLike(1000)},
      {"incompressible", Random(block + 1000)},
      {"repetitive", Repetitive(3 * block + 5)},
      {"text beyond a block", TextLike(2 * block + 1234, 7)},
  };
}

}  // namespace felsward::encoding::encodingtest
