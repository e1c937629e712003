/*
 * Tests the snappy codec against libsnappy. It covers golden and round-trip streams, the S2
 * decoder reading snappy streams, chunks taken apart and built by hand with libsnappy's C++ API,
 * malformed streams, skippable chunks and joined streams, and the life cycle. Chunk frames a body
 * as the writer does, so hand-built streams can vary one field at a time. Decompress registers
 * both codecs because it may decode through the S2 code.
 */
#include "felsward/encoding/snappy/snappy.h"

#include <gtest/gtest.h>
#include <snappy.h>

#include <string>
#include <vector>

#include "base/coding.h"
#include "felsward/encoding/encodingtest/encodingtest.h"
#include "felsward/encoding/s2/crc.h"
#include "felsward/encoding/s2/s2.h"
#include "felsward/encoding/s2/streams_test.h"

namespace felsward::encoding::snappy {
namespace {

using encodingtest::kMixed;
using encodingtest::kWhole;
using encodingtest::Pieces;
using encodingtest::Random;
using encodingtest::TextLike;
using s2::testing::Hex;
using s2::testing::Periodic;
using s2::testing::Unhex;

// The stream identifier chunk in hex; the writer's streams start with it.
const std::string kId = "ff060000734e61507059";

std::string Compress(std::string_view data, const Pieces& writes = kWhole) {
  Init();
  auto [out, err] = encodingtest::Compress(kCode, data, {}, writes);
  EXPECT_FALSE(err) << err.Text();
  return out;
}

// code picks which registered codec decodes, so the same stream can be read by snappy or by S2.
base::Result<std::string> Decompress(std::string_view stream, const Pieces& reads = kWhole,
                                     const Pieces& input = kWhole, encoding::Code code = kCode) {
  Init();
  s2::Init();
  return encodingtest::Decompress(code, stream, reads, input);
}

// A chunk of the given type: the 3-byte length, the masked checksum of data, then body.
std::string Chunk(unsigned char type, std::string_view data, std::string_view body) {
  std::string c(1, static_cast<char>(type));
  // The length counts the 4 checksum bytes as well as the body: a 3-byte body gives 7.
  std::size_t n = body.size() + 4;
  c += {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16)};
  // The checksum covers the uncompressed data, not the body, so for a compressed chunk data and
  // body differ.
  base::coding::AppendFixed32(&c, s2::MaskedCrc32c(data));
  return c + std::string(body);
}

TEST(Snappy, RegisteredAndGolden) {
  Init();
  EXPECT_EQ(kCode.String(), "snappy");
  EXPECT_EQ(FromName("snappy"), kCode);
  EXPECT_EQ(Hex(Compress("abc")), kId +
                                      "01070000"
                                      "6e57f121"
                                      "616263");
  // An empty input gives no bytes at all, not even the identifier.
  EXPECT_EQ(Compress(""), "");
  auto [back, err] = Decompress(Unhex(kId + "01070000 6e57f121 616263"));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(back, "abc");
}

TEST(Snappy, RoundTripsAndRejectsDamage) {
  Init();
  // kBlockSize makes the round trips cross 65536-byte block edges.
  encodingtest::ExpectRoundTrips(kCode, kBlockSize);
  const std::string text = TextLike(100000) + Periodic(20000, 7);
  s2::testing::ExpectRejectsDamage(kCode, Compress(text), text);
}

TEST(Snappy, ReadByTheS2Decoder) {
  const std::vector<std::string> inputs = {"", "z", Random(150000), Periodic(300000, 5), TextLike(400000)};
  int k = 0;
  for (const auto& in : inputs) {
    for (std::size_t write : {std::size_t{3}, std::size_t{65536}, std::size_t{100000}}) {
      // Write sizes are 3 bytes, exactly one block and more than one block; read sizes alternate
      // between 1000 and 65536 from case to case.
      const Pieces read = {k++ % 2 ? std::size_t{65536} : std::size_t{1000}};
      SCOPED_TRACE(fmt::format("{} bytes written by {} read by {}", in.size(), write, read[0]));
      std::string stream = Compress(in, {write});
      // The snappy decoder's input comes in pieces the size of the writes, while the S2 decoder
      // gets kMixed pieces.
      auto [back, err] = Decompress(stream, read, {write});
      ASSERT_FALSE(err) << err.Text();
      EXPECT_TRUE(back == in);
      auto [s2back, s2err] = Decompress(stream, read, kMixed, s2::kCode);
      ASSERT_FALSE(s2err) << s2err.Text();
      EXPECT_TRUE(s2back == in);
    }
  }
}

// The writer's chunks hold libsnappy blocks of at most 65536 bytes each: read by hand.
TEST(Snappy, WriterChunksAreLibraryBlocks) {
  std::string text = TextLike(200000) + Random(70000);
  std::string stream = Compress(text);
  ASSERT_EQ(Hex(stream.substr(0, 10)), kId);
  std::string back;
  // Walks the chunks after the 10-byte identifier: shifting the first fixed 32-bit value right by
  // 8 drops the type byte and leaves the length, and the body follows the 4-byte checksum, hence
  // len - 4.
  for (std::size_t p = 10; p < stream.size();) {
    ASSERT_LE(p + 8, stream.size());
    unsigned char type = static_cast<unsigned char>(stream[p]);
    std::size_t len = base::coding::LoadFixed32(stream.data() + p) >> 8;
    std::string body = stream.substr(p + 8, len - 4), data;
    // Type 0 holds a compressed block and type 1 raw data; the writer is expected to produce no
    // other type.
    if (type == 0) {
      ASSERT_TRUE(::snappy::Uncompress(body.data(), body.size(), &data));
    } else {
      ASSERT_EQ(type, 1);
      data = body;
    }
    EXPECT_LE(data.size(), kBlockSize);
    EXPECT_EQ(base::coding::LoadFixed32(stream.data() + p + 4), s2::MaskedCrc32c(data));
    back += data;
    p += 4 + len;
  }
  EXPECT_TRUE(back == text);
}

// Streams framed by hand around libsnappy's blocks read back.
TEST(Snappy, ReadsLibraryBlocksFramedByHand) {
  std::string text = TextLike(300000, 4);
  std::string stream = Unhex(kId);
  // Each piece is at most kBlockSize, the snappy block limit.
  for (std::size_t i = 0; i < text.size(); i += kBlockSize) {
    std::string piece = text.substr(i, kBlockSize), block;
    ::snappy::Compress(piece.data(), piece.size(), &block);
    stream += Chunk(0, piece, block);
  }
  // A trailing uncompressed chunk puts both chunk types in one stream.
  stream += Chunk(1, "tail", "tail");
  for (encoding::Code code : {kCode, s2::kCode}) {
    // Reads of 4096 bytes cut across the decoded blocks.
    auto [back, err] = Decompress(stream, {4096}, kWhole, code);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_TRUE(back == text + "tail");
  }
}

TEST(Snappy, HostileStreamsAreErrors) {
  // One byte past the block limit, for the oversized cases.
  std::string big(kBlockSize + 1, 'a'), bigBlock;
  ::snappy::Compress(big.data(), big.size(), &bigBlock);
  struct Case {
    const char* name;
    std::string stream;
    const char* error;
  };
  // Errors are matched by substring; 65541 is the 65537 data bytes plus 4 checksum bytes.
  const std::vector<Case> cases = {
      {"an S2 stream", Unhex("ff060000 53327354774f 01070000 6e57f121 616263"),
       "snappy: corrupt input: stream identifier \"S2sTwO\" is not \"sNaPpY\""},
      {"first chunk not an identifier", Unhex("01070000 6e57f121 616263"), "snappy: corrupt input: stream starts"},
      {"bad checksum", Unhex(kId + "01070000 6e57f120 616263"), "snappy: corrupt input: checksum"},
      {"block over 65536 bytes", Unhex(kId) + Chunk(0, big, bigBlock),
       "snappy: corrupt input: block decodes to 65537 bytes, more than the maximum of 65536"},
      {"uncompressed chunk over 65536 bytes", Unhex(kId) + Chunk(1, big, big), "uncompressed chunk of 65541 bytes"},
      {"bad block", Unhex(kId + "000a0000 00000000 05 0061 0e0500"),
       "snappy: corrupt input: block of 6 bytes does not decode to the 5 it announces"},
      {"repeat codes are not snappy", Unhex(kId + "000d0000 a68128f2 c801 0000 1101 1500b7"), "does not decode"},
      {"huge length varint", Unhex(kId + "000a0000 00000000 ffffffffff01"), "block of 6 bytes has no readable length"},
      {"cut off", Unhex(kId + "01070000 6e57f121 61"), "snappy: chunk of 7 bytes cut off: unexpected EOF"},
      {"reserved chunk type", Unhex(kId + "02000000"),
       "snappy: corrupt input: chunk type 0x02 is reserved and cannot be skipped"},
      {"reserved chunk type 0x7f after data", Unhex(kId + "01070000 6e57f121 616263 7f010000 00"),
       "chunk type 0x7f is reserved"},
      {"padding before the identifier", Unhex("fe000000" + kId), "stream starts with a chunk of type 0xfe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads of 100 bytes and input pieces of 7 make errors surface mid-buffer; each must wrap
    // ErrCorrupt, or be ErrUnexpectedEOF for a cut stream.
    auto [back, err] = Decompress(c.stream, {100}, {7});
    EXPECT_NE(err.Text().find(c.error), std::string::npos) << err.Text();
    EXPECT_TRUE(err.Is(ErrCorrupt()) || err.Is(base::ErrUnexpectedEOF()));
  }
}

// Skippable chunks (padding among them) are passed over, joined streams read as one, and
// a chunk without data adds nothing.
TEST(Snappy, SkippableChunksAndJoinedStreams) {
  const std::string abc = Unhex("01070000 6e57f121 616263");
  // Skippable chunks of several types follow the first data, then a second identifier starts a
  // joined stream with an empty uncompressed chunk before the data.
  const std::string skippable = Unhex("fe030000 000000 80000000 fd020000 abcd");
  const std::string stream = Unhex(kId) + abc + skippable + Unhex(kId) + Chunk(1, "", "") + abc;
  // Input fed whole, byte by byte and in 5-byte pieces must give the same result, so chunk headers
  // split across reads are handled.
  for (const Pieces& input : {kWhole, Pieces{1}, Pieces{5}}) {
    auto [back, err] = Decompress(stream, {2}, input);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(back, "abcabc");
  }
}

TEST(Snappy, LifeCycle) {
  Init();
  base::StringStreamWriter out;
  auto e = kCode.NewEncoder(&out);
  ASSERT_FALSE(e->Write("abc", 3).err);
  ASSERT_FALSE(e->Close());
  // Write after Close fails with ErrClosedPipe, and a second Close returns no error.
  EXPECT_TRUE(e->Write("x", 1).err.Is(base::ErrClosedPipe()));
  EXPECT_FALSE(e->Close());
  // A decoder without a stream reads as an empty stream, reporting ErrEOF.
  auto d = kCode.NewDecoder(nullptr);
  char buf[1];
  EXPECT_TRUE(d->Read(buf, 1).err == base::ErrEOF());
  EXPECT_FALSE(d->Close());
}

}  // namespace
}  // namespace felsward::encoding::snappy
