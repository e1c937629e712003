/*
 * Tests the S2 codec through its registered code. It checks round trips at each level and block
 * size, a golden stream and how compression values map to block-encoder levels. It also checks the
 * block-size bound on decoding, errors from out-of-range settings, identical output under
 * concurrency, and the encoder and decoder life cycles. Compress and Decompress call Init first so
 * the codec is registered before kCode is used, and they feed data in pieces to exercise buffering
 * across calls.
 */
#include "felsward/encoding/s2/s2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "felsward/encoding/encodingtest/encodingtest.h"
#include "felsward/encoding/s2/framing.h"
#include "felsward/encoding/s2/streams_test.h"

namespace felsward::encoding::s2 {
namespace {

using encodingtest::kMixed;
using encodingtest::kWhole;
using encodingtest::PieceReader;
using encodingtest::Pieces;
using encodingtest::TextLike;
using testing::Hex;
using testing::Periodic;
using testing::Unhex;

// Compresses through the shared helper with the writes cut as writes says; a failure fails the
// test instead of being returned.
std::string Compress(std::string_view data, EncoderOptions opts = {}, const Pieces& writes = kWhole) {
  Init();
  auto [out, err] = encodingtest::Compress(kCode, data, opts, writes);
  EXPECT_FALSE(err) << err.Text();
  return out;
}

// The input reader hands the stream over in kMixed pieces while reads sets the sizes asked of the
// decoder, so both sides of its buffering are exercised.
base::Result<std::string> Decompress(std::string_view stream, DecoderOptions opts = {}, const Pieces& reads = kWhole) {
  Init();
  PieceReader in(stream, kMixed);
  auto d = kCode.NewDecoder(&in, opts);
  return encodingtest::ReadInPieces(*d, reads);
}

TEST(S2, Registered) {
  Init();
  EXPECT_EQ(kCode.String(), "s2");
  EXPECT_EQ(FromName("s2"), kCode);
  // The registered Encoding reports the same code it is found by.
  EXPECT_EQ(static_cast<const encoding::Encoding&>(kCode).Code(), kCode);
}

TEST(S2, RoundTripsAndRejectsDamage) {
  Init();
  // Passes the default block size of 256 KiB.
  encodingtest::ExpectRoundTrips(kCode, 256 * 1024);
  const std::string text = TextLike(100000) + Periodic(20000, 7);
  for (Compression c : {kDefault, kBetter, kBest}) {
    SCOPED_TRACE(c.String());
    // Damage is checked at each level, since better and best give different block contents.
    testing::ExpectRejectsDamage(kCode, Compress(text, {CompressionOption(c)}), text);
  }
}

TEST(S2, GoldenStreamThroughTheRegistry) {
  // A fixed stream for this input at default options: any change in the encoder's output bytes
  // shows here, and the same bytes must decode back to the input.
  const std::string golden = "ff060000 53327354774f 00150000 32784b1c 30 08616263 520300 0878797a 1503 2e2100";
  const std::string input = "abcabcabcabcabcabcabcabcxyzxyzxyzxyzabcabcabcabc";
  EXPECT_EQ(Hex(Compress(input)), Hex(Unhex(golden)));
  auto [back, err] = Decompress(Unhex(golden));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(back, input);
}

TEST(S2, SetCompressionKeepsTheValueAsGiven) {
  // Negative and unnamed values are kept as given too; turning them into a level happens only in
  // the factory.
  for (int c : {0, 1, 2, 3, 7, -1}) {
    encoderConfig cfg;
    CompressionOption(Compression(c)).ConfigureEncoder(&cfg);
    EXPECT_EQ(cfg.compression, c);
  }
  encoderConfig cfg;
  BlockSizeOption(4096).ConfigureEncoder(&cfg);
  ConcurrencyOption(3).ConfigureEncoder(&cfg);
  EXPECT_EQ(cfg.blockSize, 4096);
  EXPECT_EQ(cfg.concurrency, 3);
  decoderOption dcfg;
  // The decoder's default block is 256 KiB, the same as the encoder's.
  EXPECT_EQ(dcfg.blockSize, 256 * 1024);
  BlockSizeOption(1024).ConfigureDecoder(&dcfg);
  EXPECT_EQ(dcfg.blockSize, 1024);
}

// Better and best choose the block encoder's better and best levels; faster and every
// other value its default level.
TEST(S2, CompressionChoosesTheLevel) {
  std::string text = TextLike(300000);
  auto with = [&](Level level) {
    base::StringStreamWriter out;
    // Builds the Writer directly to pin a level, so the sizes below do not depend on how options
    // map to levels.
    Writer w(S2Format(), &out, 256 * 1024, level);
    EXPECT_FALSE(base::WriteFull(w, text));
    EXPECT_FALSE(w.Close());
    return out.str();
  };
  const std::string def = with(Level::kDefault), better = with(Level::kBetter), best = with(Level::kBest);
  // Each higher level must be strictly smaller on this text; otherwise the cases below could not
  // tell the levels apart.
  EXPECT_LT(better.size(), def.size());
  EXPECT_LT(best.size(), better.size());
  struct Case {
    Compression c;
    const std::string* want;
  };
  for (Case c : {Case{kDefault, &def}, Case{kFaster, &def}, Case{kBetter, &better}, Case{kBest, &best},
                 Case{Compression(9), &def}}) {
    SCOPED_TRACE(c.c.String());
    CompressionOption opt(c.c);
    EXPECT_TRUE(Compress(text, {opt}) == *c.want);
  }
}

TEST(S2, RoundTripsAtEveryLevel) {
  const std::vector<std::string> inputs = {"", "z", encodingtest::Random(70000), Periodic(200000, 3), TextLike(600000)};
  for (const auto& in : inputs) {
    for (Compression c : {kDefault, kFaster, kBetter, kBest}) {
      // 4096 is the smallest encoder block and 4 << 20 the 4 MiB largest.
      for (int block : {4096, 256 * 1024, 4 << 20}) {
        SCOPED_TRACE(fmt::format("{} bytes, {}, blocks of {}", in.size(), c, block));
        CompressionOption level(c);
        BlockSizeOption size(block);
        // Writes of 5000 bytes cross block edges; the decoder gets the largest block size so any
        // encoder block is accepted, and reads of 777 bytes cut across decoded blocks.
        std::string stream = Compress(in, {level, size}, {5000});
        BlockSizeOption most(4 << 20);
        auto [back, err] = Decompress(stream, {most}, {777});
        ASSERT_FALSE(err) << err.Text();
        EXPECT_TRUE(back == in);
      }
    }
  }
}

TEST(S2, BlockSizeBoundsWhatTheDecoderTakes) {
  std::string text = Periodic(1 << 20, 100);
  BlockSizeOption big(1 << 20);
  std::string stream = Compress(text, {big});
  auto [none, err] = Decompress(stream);
  // Blocks of 1 MiB exceed the decoder's default of 262144 bytes, so the default decoder reports
  // corruption naming both sizes.
  EXPECT_TRUE(err.Is(ErrCorrupt()));
  EXPECT_NE(err.Text().find("block decodes to 1048576 bytes, more than the maximum of 262144"), std::string::npos)
      << err.Text();
  // With the same 1 MiB bound the stream reads back.
  auto [back, ok] = Decompress(stream, {big});
  ASSERT_FALSE(ok) << ok.Text();
  EXPECT_TRUE(back == text);
}

TEST(S2, SettingsOutOfRangeFailEveryUse) {
  struct Case {
    int block, concurrency;
    const char* error;
  };
  // Errors are matched as a prefix of the text; the last case has both settings bad and expects
  // the block-size error because CheckEncoder checks it first.
  const std::vector<Case> encoders = {
      {4095, 1, "s2: block size 4095 is outside 4096 to 4194304 bytes"},
      {(4 << 20) + 1, 1, "s2: block size 4194305 is outside 4096 to 4194304 bytes"},
      {-5, 1, "s2: block size -5 is outside 4096 to 4194304 bytes"},
      {4096, 0, "s2: concurrency 0 is below 1"},
      {0, 0, "s2: block size 0 is outside"},  // the block size is checked first
  };
  for (const auto& c : encoders) {
    SCOPED_TRACE(c.error);
    Init();
    base::StringStreamWriter out;
    BlockSizeOption size(c.block);
    ConcurrencyOption conc(c.concurrency);
    auto e = kCode.NewEncoder(&out, {size, conc});
    // A failed encoder takes no bytes, Flush and Close repeat the error, Reset does not clear it,
    // a second Close returns no error, and nothing reaches the stream.
    auto [n, err] = e->Write("abc", 3);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(err.Text().rfind(c.error, 0), 0u) << err.Text();
    EXPECT_EQ(e->Flush().Text(), err.Text());
    e->Reset(&out);
    EXPECT_EQ(e->Write("abc", 3).err.Text(), err.Text());
    EXPECT_EQ(e->Close().Text(), err.Text());
    EXPECT_FALSE(e->Close());
    EXPECT_EQ(out.str(), "");
  }
  // Decoder sizes outside 1024 to 4 MiB fail on the first Read with the range message, while 1024
  // itself decodes.
  for (int block : {1023, 0, (4 << 20) + 1}) {
    SCOPED_TRACE(block);
    BlockSizeOption size(block);
    auto [back, err] = Decompress(Unhex("ff060000 53327354774f 01070000 6e57f121 616263"), {size});
    EXPECT_EQ(err.Text(), fmt::format("s2: block size {} is outside 1024 to 4194304 bytes", block));
  }
  BlockSizeOption least(1024);
  auto [back, err] = Decompress(Unhex("ff060000 53327354774f 01070000 6e57f121 616263"), {least});
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(back, "abc");
}

// Counts this process's threads through /proc, so it needs Linux.
std::size_t Threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n++;
  return n;
}

// Blocks compressed on several threads give the bytes of one, written in pieces of
// any size; the threads end with Close.
TEST(S2, ConcurrencyGivesTheSameStream) {
  const std::string text = TextLike(1 << 20) + encodingtest::Random(100000) + Periodic(300000, 13);
  BlockSizeOption block(65536);
  CompressionOption better(kBetter);
  const std::string one = Compress(text, {block, better});
  // Each task count and each way of cutting the writes must give the single-task stream byte for
  // byte.
  for (int n : {2, 3, 8}) {
    ConcurrencyOption conc(n);
    for (const Pieces& writes : {kWhole, kMixed, Pieces{200000}}) {
      EXPECT_TRUE(Compress(text, {block, better, conc}, writes) == one) << n << " tasks";
    }
  }
  const std::size_t before = Threads();
  base::StringStreamWriter out;
  ConcurrencyOption four(4);
  auto e = kCode.NewEncoder(&out, {block, four});
  ASSERT_FALSE(base::WriteFull(*e, text));
  // With concurrency 4 there are 3 more threads than before once data is written, and Close ends
  // all of them.
  EXPECT_EQ(Threads(), before + 3);
  ASSERT_FALSE(e->Close());
  EXPECT_EQ(Threads(), before);
  auto [back, err] = Decompress(out.str());
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(back == text);
}

TEST(S2, EncoderLifeCycle) {
  Init();
  base::StringStreamWriter out;
  auto e = kCode.NewEncoder(&out);
  ASSERT_FALSE(e->Close());
  EXPECT_EQ(out.str(), "");  // an empty stream is no bytes at all
  // After Close, Write fails with ErrClosedPipe until Reset gives a new stream.
  EXPECT_TRUE(e->Write("x", 1).err.Is(base::ErrClosedPipe()));
  EXPECT_FALSE(e->Close());
  e->Reset(&out);
  // Writes of one byte each must still give the exact stream below, so the encoder gathers them
  // before framing.
  ASSERT_FALSE(encodingtest::WriteInPieces(*e, "abc", {1}));
  ASSERT_FALSE(e->Close());
  EXPECT_EQ(Hex(out.str()),
            "ff06000053327354774f"
            "01070000"
            "6e57f121"
            "616263");
  // No stream: the bytes go nowhere, and nothing fails.
  auto null = kCode.NewEncoder(nullptr);
  EXPECT_FALSE(base::WriteFull(*null, TextLike(100000)));
  EXPECT_FALSE(null->Close());
}

TEST(S2, DecoderLifeCycle) {
  Init();
  // A decoder with no stream reads as at its end with ErrEOF; Reset then attaches a stream handed
  // over one byte at a time.
  auto d = kCode.NewDecoder(nullptr);
  char buf[4];
  EXPECT_TRUE(d->Read(buf, 4).err == base::ErrEOF());
  EXPECT_FALSE(d->Close());
  const std::string stream = Unhex("ff060000 53327354774f 01070000 6e57f121 616263");
  PieceReader in(stream, {1});
  d->Reset(&in);
  auto [back, err] = encodingtest::ReadInPieces(*d, {1});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(back, "abc");
}

}  // namespace
}  // namespace felsward::encoding::s2
