/*
 * Tests the framing Reader and Writer. It checks byte-exact golden streams and round trips over
 * inputs, levels, block sizes and piece patterns for writes, reads and the source. It also covers
 * empty, joined and snappy streams, hostile streams that must fail with a given text and cause,
 * the reader's block limit, and the writer's life cycle and kept errors. Compress and Decompress
 * wrap a Writer and a Reader around in-memory streams, so each test gives only data and patterns.
 */
#include "felsward/encoding/s2/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/coding.h"
#include "felsward/encoding/encodingtest/encodingtest.h"
#include "felsward/encoding/s2/crc.h"
#include "felsward/encoding/s2/streams_test.h"

namespace felsward::encoding::s2 {
namespace {

using encodingtest::kMixed;
using encodingtest::kTiny;
using encodingtest::kWhole;
using encodingtest::PieceReader;
using encodingtest::Pieces;
using encodingtest::Random;
using encodingtest::ReadInPieces;
using encodingtest::TextLike;
using testing::FailingWriter;
using testing::Hex;
using testing::Periodic;
using testing::Unhex;

// 262144 bytes, and Decompress's default limit, which is why the hostile cases' texts carry
// 262145, 262148 and 305870.
constexpr std::size_t kBlock = 256 << 10;
constexpr Level kLevels[] = {Level::kDefault, Level::kBetter, Level::kBest};
// Prefixed to expected streams as hex, so cases list only their data chunks.
const std::string kS2Id = "ff060000" + Hex(kS2Magic);

// Close writes the held partial block; failures are reported through EXPECT, so the result is
// whatever reached out.
std::string Compress(std::string_view data, Level level = Level::kDefault, std::size_t block = kBlock,
                     const Pieces& writes = kWhole) {
  base::StringStreamWriter out;
  Writer w(S2Format(), &out, block, level);
  base::Error err = encodingtest::WriteInPieces(w, data, writes);
  EXPECT_FALSE(err) << err.Text();
  err = w.Close();
  EXPECT_FALSE(err) << err.Text();
  return out.str();
}

// input sets how the source splits the stream, reads sets the size of each Read call, and maxBlock
// is the reader's block limit.
base::Result<std::string> Decompress(std::string_view stream, const Pieces& reads = kWhole,
                                     const Pieces& input = kWhole, std::size_t maxBlock = kBlock) {
  PieceReader in(stream, input);
  Reader r(S2Format(), &in, maxBlock);
  return ReadInPieces(r, reads);
}

// An independent writer's streams, byte for byte.
TEST(Framing, GoldenStreams) {
  struct Case {
    std::string input;
    std::string stream;
  };
  const std::vector<Case> cases = {
      {"abc", "01070000 6e57f121 616263"},
      {std::string(200, '\0'), "000d0000 a68128f2 c801 0000 1101 1500b7"},
      {std::string(1000, '\0'), "000e0000 739b3257 e807 0000 1101 1900db02"},
      {std::string(100000, '\0'), "00100000 c9b6fec0 a08d06 0000 1101 1d00938600"},
      {"abcabcabcabcabcabcabcabcxyzxyzxyzxyzabcabcabcabc", "00150000 32784b1c 30 08616263 520300 0878797a 1503 2e2100"},
  };
  // Each stream is checked both ways: the writer must produce it exactly, and the reader must
  // restore the input from it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    std::string want = Unhex(kS2Id + c.stream);
    EXPECT_EQ(Hex(Compress(c.input)), Hex(want));
    auto [back, err] = Decompress(want);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(back, c.input);
  }
}

TEST(Framing, RoundTripsInPiecesOfManySizes) {
  struct Input {
    const char* name;
    std::string data;
  };
  const std::vector<Input> inputs = {
      {"empty", ""},
      {"one byte", "q"},
      {"random", Random(300000)},
      {"repetitive", Periodic(600000, 11)},
      {"text over several blocks", TextLike(kBlock * 3 + 12345)},
      {"exactly two blocks", TextLike(kBlock * 2, 2)},
  };
  const Pieces writes[] = {kMixed, kWhole, {4096}, {65539}};
  const Pieces reads[] = {kTiny, kMixed, {65536}, {kBlock + 1}, kWhole};
  const Pieces sources[] = {kWhole, {3}, kMixed};
  int k = 0;
  for (const auto& in : inputs) {
    for (Level level : kLevels) {
      for (std::size_t block : {std::size_t{4096}, kBlock}) {
        // Writes, reads and sources have 4, 5 and 3 patterns, so indexing each by k modulo its
        // count walks different combinations over the 36 cases instead of all 60 for each.
        const Pieces& write = writes[k % 4];
        // A byte at a time is for the small inputs.
        const Pieces& read = in.data.size() > 70000 && k % 5 == 0 ? kMixed : reads[k % 5];
        const Pieces& source = sources[k % 3];
        k++;
        SCOPED_TRACE(fmt::format("{} level {} block {} pattern {}", in.name, static_cast<int>(level), block, k));
        std::string stream = Compress(in.data, level, block, write);
        auto [back, err] = Decompress(stream, read, source);
        ASSERT_FALSE(err) << err.Text();
        // EXPECT_TRUE on == keeps a failure from printing inputs of hundreds of kilobytes.
        EXPECT_TRUE(back == in.data);
      }
    }
  }
}

TEST(Framing, EmptyStreams) {
  base::StringStreamWriter out;
  Writer w(S2Format(), &out, kBlock, Level::kDefault);
  // Flush and Close on a writer given nothing write nothing.
  EXPECT_FALSE(w.Flush());
  EXPECT_FALSE(w.Close());
  EXPECT_EQ(out.str(), "");
  // No input, an identifier alone, and joined identifiers all read as the end at once.
  for (std::string s : {std::string(), Unhex(kS2Id), Unhex(kS2Id + kS2Id)}) {
    auto [back, err] = Decompress(s);
    EXPECT_FALSE(err) << err.Text();
    EXPECT_EQ(back, "");
  }
}

TEST(Framing, JoinedStreamsAndSkippableChunks) {
  std::string a = Compress("first "), b = Compress(std::string(5000, 'x'));
  std::string skippable = Unhex("80030000 010203 fe000000 fd010000 ff");
  // The second stream's identifier is read as a join, and the skippable chunks before and after it
  // are passed over.
  auto [back, err] = Decompress(a + skippable + b + skippable);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(back, "first " + std::string(5000, 'x'));
  // A snappy stream reads too.
  auto [s, serr] = Decompress(Unhex("ff060000" + Hex(kSnappyMagic) + "01070000 6e57f121 616263"));
  ASSERT_FALSE(serr) << serr.Text();
  EXPECT_EQ(s, "abc");
}

// A chunk of the given type around body, with the 3-byte length.
std::string Chunk(unsigned char type, std::string_view body) {
  // The length takes 3 little-endian bytes, as Store24 writes it.
  std::string c(4, '\0');
  c[0] = static_cast<char>(type);
  c[1] = static_cast<char>(body.size());
  c[2] = static_cast<char>(body.size() >> 8);
  c[3] = static_cast<char>(body.size() >> 16);
  return c + std::string(body);
}
// A compressed chunk holding block, with a checksum that no block decodes to.
std::string BlockChunk(std::string_view blockHex) { return Chunk(0, Unhex("00000000") + Unhex(blockHex)); }

TEST(Framing, HostileStreamsAreErrors) {
  const std::string id = Unhex(kS2Id);
  const std::string abc = Unhex("01070000 6e57f121 616263");
  std::string bigBlock;
  // A block header that claims one byte more than the reader's limit.
  base::coding::AppendVarint(&bigBlock, kBlock + 1);
  struct Case {
    const char* name;
    std::string stream;
    const char* error;
    bool truncated;
  };
  // Cases that leave truncated out get false, so they expect ErrCorrupt as the cause.
  const std::vector<Case> cases = {
      {"first chunk not an identifier", abc, "stream starts with a chunk of type 0x01, not a stream identifier"},
      {"padding first", Unhex("fe000000") + id, "stream starts with a chunk of type 0xfe"},
      {"other identifier", Unhex("ff060000 734e61507058"), "stream identifier \"sNaPpX\" is not \"S2sTwO\""},
      {"identifier of other length", Unhex("ff050000 5332735477"), "stream identifier of 5 bytes, not 6"},
      {"bad checksum", id + Unhex("01070000 6e57f122 616263"),
       "checksum 0x21f1576e of a chunk's 3 bytes is not the 0x22f1576e it carries"},
      {"bad checksum of a compressed chunk", id + Unhex("000d0000 a68128f3 c801 0000 1101 1500b7"), "checksum"},
      {"reserved chunk type", id + Unhex("02000000"), "chunk type 0x02 is reserved and cannot be skipped"},
      {"reserved chunk type 0x7f", id + Unhex("7f010000 00"), "chunk type 0x7f is reserved"},
      {"header cut off", id + Unhex("0107"), "s2: chunk header cut off after 2 bytes: unexpected EOF", true},
      {"identifier cut off", Unhex("ff060000 5332"), "s2: chunk of 6 bytes cut off: unexpected EOF", true},
      {"body cut off", id + Unhex("01070000 6e57f121 6162"), "s2: chunk of 7 bytes cut off", true},
      {"checksum cut off", id + Unhex("01070000 6e57"), "chunk of 7 bytes cut off", true},
      {"skippable chunk cut off", id + Unhex("80100000 0102"), "chunk of 16 bytes cut off", true},
      {"uncompressed chunk without checksum", id + Unhex("01030000 616263"), "uncompressed chunk of 3 bytes"},
      {"oversize uncompressed chunk", id + Chunk(1, std::string(4 + kBlock + 1, 'a')),
       "uncompressed chunk of 262149 bytes, outside 4 to 262148"},
      {"oversize block", id + BlockChunk(Hex(bigBlock) + "00"), "block decodes to 262145 bytes, more than the maximum"},
      {"compressed chunk too large to hold a block", id + Chunk(0, std::string(4 + MaxEncodedLen(kBlock) + 1, 0)),
       "compressed chunk of 305871 bytes, outside 5 to 305870"},
      {"compressed chunk without a block", id + Unhex("00040000 00000000"), "compressed chunk of 4 bytes"},
      {"huge length varint", id + BlockChunk("ffffffffff0f"), "decoded length of the block does not fit in 32 bits"},
      {"block length cut off", id + BlockChunk("ff"), "ends inside its decoded length"},
      {"zero offset", id + BlockChunk("05 0061 0e0000"), "has offset 0"},
      {"offset beyond output", id + BlockChunk("05 0061 0e0500"), "reaches 5 bytes back"},
      {"repeat before any copy", id + BlockChunk("05 0061 0100"), "repeat at input offset 3 comes before any copy"},
      {"literal beyond input", id + BlockChunk("05 1061"), "runs past the end of the input"},
      {"copy beyond the block", id + BlockChunk("05 0061 0d01"), "runs past the decoded length 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each stream is fed whole and one byte at a time, so errors must not depend on how the source
    // splits its reads.
    for (const Pieces& source : {kWhole, Pieces{1}}) {
      PieceReader in(c.stream, source);
      Reader r(S2Format(), &in, kBlock);
      auto [back, err] = ReadInPieces(r, {100});
      ASSERT_TRUE(err);
      EXPECT_NE(err.Text().find(c.error), std::string::npos) << err.Text();
      EXPECT_TRUE(c.truncated ? err.Is(base::ErrUnexpectedEOF()) : err.Is(ErrCorrupt())) << err.Text();
      // The error stays until Reset.
      char buf[8];
      // Read returns the stored error without going back to the source.
      auto [n, again] = r.Read(buf, sizeof buf);
      EXPECT_EQ(n, 0u);
      EXPECT_TRUE(again == err);
    }
  }
}

TEST(Framing, DecoderTakesItsMaximumBlock) {
  // Blocks of 65536 bytes, of which 100000 bytes of text fill at least one.
  std::string stream = Compress(TextLike(100000), Level::kDefault, 65536);
  auto [back, err] = Decompress(stream, {4096}, kWhole, 65536);
  ASSERT_FALSE(err) << err.Text();
  // A limit one byte under the block size rejects the first full block.
  auto [small, serr] = Decompress(stream, {4096}, kWhole, 65535);
  EXPECT_NE(serr.Text().find("block decodes to 65536 bytes, more than the maximum of 65535"), std::string::npos)
      << serr.Text();
}

TEST(Framing, WriterLifeCycle) {
  base::StringStreamWriter out;
  Writer w(S2Format(), &out, 4096, Level::kDefault);
  ASSERT_FALSE(w.Write("abc", 3).err);
  EXPECT_EQ(out.str(), "");  // held until a block fills or Flush
  ASSERT_FALSE(w.Flush());
  // Flush writes the identifier and the held bytes as one chunk.
  EXPECT_EQ(Hex(out.str()), kS2Id +
                                "01070000"
                                "6e57f121"
                                "616263");
  ASSERT_FALSE(w.Close());
  auto [n, err] = w.Write("x", 1);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(err.Is(base::ErrClosedPipe())) << err.Text();
  // The text is the format's name, the operation, and the wrapped closed-pipe error.
  EXPECT_EQ(err.Text(), "s2: write after Close: io: read/write on closed pipe");
  EXPECT_TRUE(w.Flush().Is(base::ErrClosedPipe()));
  // Close after Close succeeds.
  EXPECT_FALSE(w.Close());

  // Reset opens a new stream, identifier and all; what was not flushed is dropped.
  base::StringStreamWriter other;
  w.Reset(&other);
  ASSERT_FALSE(w.Write("dropped", 7).err);
  // The held "dropped" was never flushed, so this Reset discards it and other gets only the "abc"
  // stream.
  w.Reset(&other);
  ASSERT_FALSE(w.Write("abc", 3).err);
  ASSERT_FALSE(w.Close());
  EXPECT_EQ(Hex(other.str()), kS2Id +
                                  "01070000"
                                  "6e57f121"
                                  "616263");
}

TEST(Framing, FailedStreamWriteIsKept) {
  const base::Error full = base::New("disk full");
  FailingWriter out(5000, full);
  Writer w(S2Format(), &out, 4096, Level::kDefault);
  std::string data = Random(20000);
  // The error comes back from Write itself, with fewer than all bytes reported taken.
  auto [n, err] = w.Write(data.data(), data.size());
  EXPECT_TRUE(err == full);
  EXPECT_LT(n, data.size());
  EXPECT_TRUE(w.Write("x", 1).err == full);
  EXPECT_TRUE(w.Flush() == full);
  EXPECT_TRUE(w.Close() == full);
  // The first Close returned the kept error and set closed_, so this one returns none.
  EXPECT_FALSE(w.Close());
}

TEST(Framing, FailedSourceReadIsKept) {
  class Broken final : public base::Reader {
   public:
    // Every Read fails, so the first chunk header cannot be read.
    base::Result<std::size_t> Read(char*, std::size_t) override { return {0, err}; }
    base::Error err = base::New("connection reset");
  } in;
  Reader r(S2Format(), &in, kBlock);
  char buf[4];
  EXPECT_TRUE(r.Read(buf, 4).err == in.err);
  // The second Read returns the stored error without asking the source.
  EXPECT_TRUE(r.Read(buf, 4).err == in.err);
  // Reset starts over, on a good stream here.
  const std::string stream = Unhex(kS2Id + "01070000 6e57f121 616263");
  PieceReader good(stream, {2});
  // Fail was never called, so Reset clears the kept error.
  r.Reset(&good);
  auto [back, err] = ReadInPieces(r, {2});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(back, "abc");
}

}  // namespace
}  // namespace felsward::encoding::s2
