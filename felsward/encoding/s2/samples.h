// Sample inputs for the codec tests and benchmarks: text-like bytes (words of an
// English-like vocabulary with punctuation, numbers and line breaks, compressing about
// as well as log text), random bytes, and runs with short periods. Deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace felsward::encoding::s2::samples {

inline std::string Text(std::size_t n, std::uint32_t seed = 1) {
  static constexpr std::string_view kWords[] = {
      "the",    "queue",  "job",     "state",  "flow",    "packet", "director", "service", "of",     "and",
      "to",     "in",     "is",      "with",   "request", "reply",  "error",    "timeout", "cache",  "item",
      "key",    "value",  "ordered", "paused", "resumed", "batch",  "sort",     "a",       "for",    "on",
      "level",  "info",   "warning", "debug",  "span",    "trace",  "retry",    "after",   "before", "count",
      "stream", "block",  "chunk",   "header", "offset",  "length", "checksum", "failed",  "passed", "done"};
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n) {
    std::uint32_t r = rng();
    // Word frequencies fall off like a natural text's: low indexes are common.
    std::size_t w = (r % 50) * ((r >> 8) % 50) / 50;
    s.append(kWords[w]);
    switch ((r >> 16) % 16) {
      case 0:
        s.append(", ");
        break;
      case 1:
        s.append(". ");
        break;
      case 2:
        s.append(" ");
        s.append(std::to_string((r >> 20) % 10000));
        s.append(" ");
        break;
      case 3:
        s.append("\n");
        break;
      default:
        s.append(" ");
    }
  }
  s.resize(n);
  return s;
}

inline std::string Random(std::size_t n, std::uint32_t seed = 1) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t v = rng();
    for (std::size_t j = 0; j < 8 && i + j < n; j++) s[i + j] = static_cast<char>(v >> (8 * j));
  }
  return s;
}

// n bytes repeating a random pattern of period bytes.
inline std::string Periodic(std::size_t n, std::size_t period, std::uint32_t seed = 1) {
  std::string p = Random(period, seed), s(n, '\0');
  for (std::size_t i = 0; i < n; i++) s[i] = p[i % period];
  return s;
}

}  // namespace felsward::encoding::s2::samples
