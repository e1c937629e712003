/*
 * Tests the S2 block encoder and decoder. It checks byte-exact golden blocks, round trips at every
 * level over many input shapes, and that each level compresses better than the last. It checks
 * that blocks of the older format decode, and that hostile blocks fail with ErrCorrupt and a
 * precise message. Randomly damaged blocks must stay in bounds. Encode and Decode wrap the
 * functions with buffers sized exactly, so that any stray write shows.
 */
#include "felsward/encoding/s2/block.h"

#include <gtest/gtest.h>
#include <snappy.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/coding.h"
#include "felsward/encoding/encodingtest/encodingtest.h"
#include "felsward/encoding/s2/streams_test.h"

namespace felsward::encoding::s2 {
namespace {

using encodingtest::Random;
using encodingtest::TextLike;
using testing::Periodic;
using testing::Unhex;

std::string Encode(std::string_view src, Level level = Level::kDefault) {
  // Sized to the worst case, then cut to the block's real length.
  std::string out(MaxEncodedLen(src.size()), '\0');
  out.resize(EncodeBlock(out.data(), src, level));
  return out;
}

// Decodes into a heap buffer of exactly the announced size, so that the sanitizer sees
// any write past it.
base::Result<std::string> Decode(std::string_view block) {
  auto [h, err] = ReadBlockHeader(block);
  if (err) return err;
  // Checked before allocating, so a huge announced length cannot ask for a huge buffer.
  if (h.decodedLen > kMaxBlockSize) return base::New("too large");
  std::unique_ptr<char[]> buf(new char[h.decodedLen]);
  if (auto e = DecodeBlock(block, buf.get(), h.decodedLen)) return e;
  return std::string(buf.get(), h.decodedLen);
}

const char* LevelName(Level l) { return l == Level::kDefault ? "default" : l == Level::kBetter ? "better" : "best"; }
constexpr Level kLevels[] = {Level::kDefault, Level::kBetter, Level::kBest};

// The blocks of an independent writer's streams, byte for byte: repeats with each of
// the long length codes, and copies of every width choice.
TEST(Block, GoldenBlocks) {
  struct Case {
    std::string input;
    const char* block;
  };
  const std::vector<Case> cases = {
      {std::string(200, '\0'), "c801 0000 1101 1500b7"},
      {std::string(1000, '\0'), "e807 0000 1101 1900db02"},
      {std::string(100000, '\0'), "a08d06 0000 1101 1d00938600"},
      {"abcabcabcabcabcabcabcabcxyzxyzxyzxyzabcabcabcabc", "30 08616263 520300 0878797a 1503 2e2100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    std::string want = Unhex(c.block);
    std::string got = Encode(c.input);
    // The encoder's output must match byte for byte, and the golden block must decode back.
    EXPECT_EQ(got, want);
    auto [back, err] = Decode(want);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(back, c.input);
  }
}

std::vector<std::pair<std::string, std::string>> RoundTripInputs() {
  std::vector<std::pair<std::string, std::string>> in = {
      {"empty", ""},
      {"one byte", "x"},
      {"below the literal-only size", "abcabcabcabcab"},
      {"text 100 KiB", TextLike(100 << 10)},
      {"random 100 KiB", Random(100 << 10)},
      {"zeros 4 MiB", std::string(kMaxBlockSize, '\0')},
      {"text 4 MiB", TextLike(kMaxBlockSize, 3)},
  };
  // 2047, 2048 and 2049 straddle the reach of 11-bit offsets, and 70000 lies beyond the 65535
  // reach of 2-byte offsets.
  for (std::size_t period : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 64, 65, 2047, 2048, 2049, 70000}) {
    in.emplace_back("period " + std::to_string(period), Periodic(300000, period));
  }
  // A random stretch repeated beyond the reach of 2-byte offsets, with a short match far
  // back too (not worth a 5-byte copy).
  std::string far = Random(200000, 5);
  // Appends 100000 bytes starting at offset 1000, so each of them matches bytes 199000 back.
  far += far.substr(1000, 100000);
  // The 6 bytes from offset 3 match about 300000 back.
  far += far.substr(3, 6) + Random(1000, 6);
  in.emplace_back("far copies", far);
  // Text with runs of incompressible bytes between.
  std::string mixed;
  // 20 rounds of 5000 text bytes and 3000 random bytes: 160000 bytes in all.
  for (int i = 0; i < 20; i++) mixed += TextLike(5000, i) + Random(3000, i);
  in.emplace_back("mixed", mixed);
  return in;
}

TEST(Block, RoundTripsAtEveryLevel) {
  for (const auto& [name, input] : RoundTripInputs()) {
    for (Level level : kLevels) {
      SCOPED_TRACE(std::string(name) + " at " + LevelName(level));
      std::string block = Encode(input, level);
      // No block may exceed the bound that callers size dst by.
      EXPECT_LE(block.size(), MaxEncodedLen(input.size()));
      auto [back, err] = Decode(block);
      ASSERT_FALSE(err) << err.Text();
      EXPECT_TRUE(back == input);
    }
  }
}

// The levels earn their cost, and every one beats the older format's blocks on text.
TEST(Block, LevelsCompressBetterInTurn) {
  std::string text = TextLike(1 << 20, 9);
  std::string older;
  // snappy's block is the baseline that the default level must beat.
  snappy::Compress(text.data(), text.size(), &older);
  std::size_t prev = older.size();
  for (Level level : kLevels) {
    std::size_t n = Encode(text, level).size();
    // Strictly smaller at each level: default below snappy, better below default, best below
    // better.
    EXPECT_LT(n, prev) << LevelName(level);
    prev = n;
  }
  // Incompressible input costs at most the literal's header.
  std::string noise = Random(1 << 20);
  // 1 MiB of noise grows by at most 8 bytes.
  for (Level level : kLevels) EXPECT_LE(Encode(noise, level).size(), noise.size() + 8);
}

// Blocks of the format without repeats decode unchanged.
TEST(Block, DecodesOlderFormatBlocks) {
  for (const auto& [name, input] : RoundTripInputs()) {
    SCOPED_TRACE(name);
    std::string block;
    // snappy writes blocks with no repeats.
    snappy::Compress(input.data(), input.size(), &block);
    auto [back, err] = Decode(block);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_TRUE(back == input);
  }
}

TEST(Block, HostileBlocksAreErrors) {
  struct Case {
    const char* name;
    const char* block;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"empty", "", "block of 0 bytes ends inside its decoded length"},
      {"length cut off", "80", "ends inside its decoded length"},
      {"length beyond 32 bits", "ffffffff7f", "does not fit in 32 bits"},
      {"length varint too long", "ffffffffffffffffff01", "does not fit in 32 bits"},
      {"too few bytes", "05 0061", "block decodes to 1 bytes, not the 5 it announces"},
      {"literal beyond input", "05 1061", "literal of 5 bytes at input offset 1 runs past the end of the input"},
      {"literal beyond output", "01 08616263", "literal of 3 bytes at input offset 1 runs past the decoded length 1"},
      {"literal length cut off", "05 f0", "literal length at input offset 1 is cut off"},
      {"huge literal length", "05 fcffffffff", "literal of 4294967296 bytes"},
      {"copy cut off", "05 0061 01", "copy at input offset 3 is cut off"},
      {"2-byte copy cut off", "05 0061 0e00", "copy at input offset 3 is cut off"},
      {"4-byte copy cut off", "05 0061 0f000000", "copy at input offset 3 is cut off"},
      {"zero offset", "05 0061 0e0000", "copy at input offset 3 has offset 0"},
      {"zero 4-byte offset", "05 0061 0f00000000", "has offset 0"},
      {"offset beyond output", "05 0061 0e0200", "reaches 2 bytes back, before the start of the output (1 bytes)"},
      {"huge offset", "05 0061 0fffffffff", "reaches 4294967295 bytes back"},
      {"repeat before any copy", "05 0061 0100", "repeat at input offset 3 comes before any copy"},
      {"repeat length cut off", "0a 0061 0101 1500", "repeat length at input offset 5 is cut off"},
      {"copy beyond output", "03 0061 0d01", "copy of 7 bytes at input offset 3 runs past the decoded length 3"},
      {"huge repeat", "0a 0061 0101 1d00ffffff", "copy of 16842755 bytes at input offset 5 runs past"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [out, err] = Decode(Unhex(c.block));
    ASSERT_TRUE(err);
    // Every error must wrap ErrCorrupt.
    EXPECT_TRUE(err.Is(ErrCorrupt()));
    EXPECT_NE(err.Text().find(c.error), std::string::npos) << err.Text();
    // rfind from position 0 checks that the text starts with the prefix.
    EXPECT_EQ(err.Text().rfind("s2: corrupt input: ", 0), 0u) << err.Text();
  }
  std::string block = Unhex("03 08616263");
  char buf[4];
  // The caller asks for 4 bytes, and the block announces 3.
  base::Error err = DecodeBlock(block, buf, 4);
  EXPECT_EQ(err.Text(), "s2: corrupt input: block announces 3 bytes, not 4");
}

// The same faults deep inside a block, where the decoder takes its fast path: 20
// literal bytes before the element and 120 after it.
TEST(Block, HostileElementsInsideLongBlocks) {
  struct Case {
    const char* element;
    std::size_t elementLen;  // bytes it would decode to
    const char* error;
  };
  const std::vector<Case> cases = {
      {"0e0000", 4, "copy at input offset 23 has offset 0"},
      {"0e1500", 4, "copy at input offset 23 reaches 21 bytes back, before the start of the output (20 bytes)"},
      {"0100", 4, "repeat at input offset 23 comes before any copy"},
      {"1500 07", 15, "repeat at input offset 23 comes before any copy"},
      {"0fffffffff", 4, "reaches 4294967295 bytes back"},
  };
  const std::string head = Unhex("4c") + std::string(20, 'h');
  const std::string tail = Unhex("ec") + std::string(60, 't') + Unhex("ec") + std::string(60, 'u');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    std::string block;
    // The announced length matches what the block would decode to, so the element's fault is what
    // fails, not the length check.
    base::coding::AppendVarint(&block, 20 + c.elementLen + 120);
    block = block + head + Unhex(c.element) + tail;
    auto [out, err] = Decode(block);
    ASSERT_TRUE(err);
    // Only the message is checked here.
    EXPECT_NE(err.Text().find(c.error), std::string::npos) << err.Text();
  }
}

// Damaged blocks decode or fail, never touching memory outside the buffers.
TEST(Block, DamagedBlocksStayInBounds) {
  // 25000 bytes of text and periodic data, so the blocks carry literals and copies.
  std::string input = TextLike(20000, 4) + Periodic(5000, 3);
  std::mt19937 rng(11);
  for (Level level : kLevels) {
    std::string block = Encode(input, level);
    // The fixed seed makes the 300 variants per level the same on each run.
    for (int i = 0; i < 300; i++) {
      std::string bad = block;
      // 1 to 4 random bytes overwritten, as i % 4 cycles.
      for (int k = 0; k < 1 + i % 4; k++) bad[rng() % bad.size()] = static_cast<char>(rng());
      // Every fifth variant is also cut to a random length, possibly 0.
      if (i % 5 == 0) bad.resize(rng() % bad.size());
      base::Ignore(Decode(bad));  // only the absence of faults is checked
    }
  }
}

}  // namespace
}  // namespace felsward::encoding::s2
