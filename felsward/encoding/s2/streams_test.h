// Test helpers of the S2 and snappy tests, beside the codecs' shared ones
// (felsward/encoding/encodingtest): hexadecimal with blanks for reading, a writer that
// fails on purpose, and bytes of a chosen period.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.h"
#include "base/io.h"
#include "felsward/encoding/encodingtest/encodingtest.h"

namespace felsward::encoding::s2::testing {

// Bytes from hexadecimal digits; blanks are for reading and are skipped.
inline std::string Unhex(std::string_view h) {
  std::string clean;
  for (char c : h) {
    if (c != ' ') clean.push_back(c);
  }
  std::string out(clean.size() / 2, '\0');
  auto [n, err] = base::hex::Decode(reinterpret_cast<std::uint8_t*>(out.data()), clean);
  EXPECT_FALSE(err) << err.Text();
  out.resize(n);
  return out;
}

inline std::string Hex(std::string_view s) {
  std::string out;
  base::hex::Append(out, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  return out;
}

// Keeps the first room bytes written, then fails with err.
class FailingWriter final : public base::StreamWriter {
 public:
  FailingWriter(std::size_t room, base::Error err) : room_(room), err_(std::move(err)) {}
  base::Result<std::size_t> Write(const char* p, std::size_t n) override {
    std::size_t k = std::min(n, room_ - got.size());
    got.append(p, k);
    if (k < n) return {k, err_};
    return n;
  }
  std::string got;

 private:
  std::size_t room_;
  base::Error err_;
};

// The offsets where the chunks of a well-formed stream start.
inline std::vector<std::size_t> ChunkStarts(std::string_view stream) {
  std::vector<std::size_t> starts;
  for (std::size_t p = 0; p + 4 <= stream.size();) {
    starts.push_back(p);
    auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(stream[p + i])); };
    p += 4 + (b(1) | b(2) << 8 | b(3) << 16);
  }
  return starts;
}

// Reads cuts and single-byte corruptions of stream, which holds original. The framing
// has no end mark and skips chunks of the types from 0x80 up, so a cut between chunks
// reads as a shorter stream, and a flip of a chunk's type may drop that chunk; any
// other damage must be an error (the checksums see to changed data).
inline void ExpectRejectsDamage(const encoding::Encoding& codec, std::string_view stream, std::string_view original,
                                std::size_t probes = 300) {
  const std::vector<std::size_t> starts = ChunkStarts(stream);
  auto isStart = [&](std::size_t at) { return std::binary_search(starts.begin(), starts.end(), at); };
  const std::size_t n = stream.size(), step = std::max<std::size_t>(1, n / probes);
  for (std::size_t cut = 1; cut < n; cut += cut < 64 ? 1 : step) {
    auto [out, err] = encodingtest::Decompress(codec, stream.substr(0, cut));
    if (!err) {
      EXPECT_TRUE(isStart(cut)) << codec.String() << ": a stream cut inside a chunk at " << cut << " read cleanly";
      EXPECT_EQ(original.substr(0, out.size()), out) << "cut at " << cut;
    }
  }
  std::string damaged(stream);
  for (std::size_t at = 0; at < n; at += at < 64 ? 1 : step) {
    for (unsigned char flip : {0x01, 0x80, 0xff}) {
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      auto [out, err] = encodingtest::Decompress(codec, damaged);
      if (!err && out != original) {
        EXPECT_TRUE(isStart(at) && static_cast<unsigned char>(damaged[at]) >= 0x80)
            << codec.String() << ": byte " << at << " ^ " << int{flip} << " gave other data without an error";
        EXPECT_LT(out.size(), original.size());
      }
      damaged[at] = stream[at];
    }
  }
}

// n bytes repeating a random pattern of period bytes.
inline std::string Periodic(std::size_t n, std::size_t period, std::uint32_t seed = 1) {
  std::string p = encodingtest::Random(period, seed), s(n, '\0');
  for (std::size_t i = 0; i < n; i++) s[i] = p[i % period];
  return s;
}

}  // namespace felsward::encoding::s2::testing
