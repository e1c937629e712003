/*
 * Tests the lz4 codec through the shared encodingtest helpers and against the lz4 command-line
 * tool. It covers round trips, ignored encoder options, the decoder's kept concurrency, the
 * encoder's life cycle and buffering, streams of several frames, damage detection, whole-stream
 * moves with ReadFrom and WriteTo, and the header's content size. It also checks frames in both
 * directions between this codec and the tool.
 */
#include "felsward/encoding/lz4/lz4.h"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "base/coding.h"
#include "felsward/encoding/encodingtest/encodingtest.h"
#include "felsward/encoding/lz4/internal/streams.h"

namespace felsward::encoding::lz4 {
namespace {

using namespace encodingtest;
using internal::decoder;
using internal::encoder;

// One stateless Encoding serves every test.
const Encoding kLz4;

TEST(Lz4, RoundTrips) { ExpectRoundTrips(kLz4, 256 * 1024); }

TEST(Lz4, EncoderOptionsAreIgnored) {
  // 600000 bytes span more than two 256 KiB blocks, giving a block-size option a layout to change.
  const std::string data = TextLike(600000);
  const std::string plain = Compress(kLz4, data).value;
  for (Compression c : {kFaster, kBest, Compression(17)}) {
    // Every level, including the out-of-range 17, must give byte-identical output.
    EXPECT_TRUE(Compress(kLz4, data, {CompressionOption(c)}).value == plain) << c.String();
  }
  EXPECT_TRUE(Compress(kLz4, data, {BlockSizeOption(4096), ConcurrencyOption(8)}).value == plain);
}

TEST(Lz4, DecoderKeepsItsConcurrency) {
  const std::string frame = Compress(kLz4, "abc").value;
  base::StringReader in(frame);
  decoder dec(&in, {ConcurrencyOption(6)});
  EXPECT_EQ(dec.concurrency(), 6);
  EXPECT_EQ(ReadInPieces(dec, kWhole).value, "abc");
  // Made on the already drained reader; only the default concurrency of 1 is checked.
  decoder plain(&in, {});
  EXPECT_EQ(plain.concurrency(), 1);
}

TEST(Lz4, EmptyStreamIsACompleteFrame) {
  auto [frame, err] = Compress(kLz4, "");
  ASSERT_FALSE(err);
  // Magic, descriptor, end mark and content checksum.
  EXPECT_EQ(frame.size(), 7u + 4 + 4);
  EXPECT_EQ(Decompress(kLz4, frame).value, "");
  // The reference tool also accepts the empty frame.
  ToolRun run = RunTool({"lz4", "-d", "-c"}, frame);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(Lz4, FlushLeavesDataUntilABlockFills) {
  base::StringStreamWriter out;
  auto enc = kLz4.NewEncoder(&out);
  ASSERT_FALSE(base::WriteFull(*enc, TextLike(1000)));
  // Flush writes nothing: the 1000 bytes stay inside liblz4.
  EXPECT_FALSE(enc->Flush());
  EXPECT_EQ(out.str().size(), 7u);  // the frame header only
  // 301000 bytes exceed one 262144-byte block, so at least one block is compressed and written.
  ASSERT_FALSE(base::WriteFull(*enc, TextLike(300000)));
  EXPECT_GT(out.str().size(), 7u);  // a full block went out
  ASSERT_FALSE(enc->Close());
  EXPECT_EQ(Decompress(kLz4, out.str()).value.size(), 301000u);
}

TEST(Lz4, EncoderLifeCycle) {
  base::StringStreamWriter out;
  auto enc = kLz4.NewEncoder(&out);
  ASSERT_FALSE(base::WriteFull(*enc, "payload"));
  ASSERT_FALSE(enc->Close());
  // A second Close still succeeds.
  EXPECT_FALSE(enc->Close());
  auto [n, err] = enc->Write("x", 1);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(err == base::ErrClosedPipe());
  base::StringReader more("more");
  // ReadFrom belongs to the concrete encoder only, hence the cast.
  EXPECT_TRUE(static_cast<encoder&>(*enc).ReadFrom(more).err == base::ErrClosedPipe());
  EXPECT_EQ(Decompress(kLz4, out.str()).value, "payload");

  // Reset in the middle of a frame drops it and starts a new one.
  base::StringStreamWriter next, last;
  enc->Reset(&next);
  ASSERT_FALSE(base::WriteFull(*enc, "dropped"));
  // The second Reset drops the frame holding "dropped"; only "kept" must come back from last.
  enc->Reset(&last);
  ASSERT_FALSE(base::WriteFull(*enc, "kept"));
  ASSERT_FALSE(enc->Close());
  EXPECT_EQ(Decompress(kLz4, last.str()).value, "kept");
}

TEST(Lz4, FramesOneAfterAnother) {
  const std::string a = Compress(kLz4, "first|").value, b = Compress(kLz4, "second").value;
  // A frame of the skippable kind, built by hand from two fixed 32-bit fields and three content
  // bytes.
  std::string skippable(8, '\0');
  base::coding::StoreFixed32(skippable.data(), 0x184D2A53);
  base::coding::StoreFixed32(skippable.data() + 4, 3);
  skippable += "abc";
  struct Case {
    std::string name, input, want;
    const base::Error* err;
  };
  const base::Error none;
  const Case cases[] = {
      {"two frames", a + b, "first|second", &none},
      {"skippable frame between", a + skippable + b, "first|second", &none},
      {"second frame cut", a + b.substr(0, b.size() - 1), "first|second", &base::ErrUnexpectedEOF()},
      {"first frame cut", a.substr(0, a.size() - 4), "first|", &base::ErrUnexpectedEOF()},
  };
  for (const Case& c : cases) {
    // Tiny input pieces put frame boundaries inside reads.
    for (const Pieces* input : {&kWhole, &kTiny}) {
      auto [out, err] = Decompress(kLz4, c.input, kMixed, *input);
      EXPECT_TRUE(err == *c.err) << c.name << ": " << err.Text();
      EXPECT_EQ(out, c.want) << c.name;
    }
  }
  // Trailing bytes that are no frame fail after the good frame's bytes are out.
  auto [out, err] = Decompress(kLz4, a + "garbage!");
  EXPECT_EQ(out, "first|");
  EXPECT_TRUE(err) << "garbage after a frame read cleanly";
}

TEST(Lz4, DamageIsAnError) {
  const std::string data = TextLike(20000);
  ExpectRejectsDamage(kLz4, Compress(kLz4, data).value, data, /*checksummed=*/true);
  // The tool's frames with block checksums (-BX) and 64 KiB blocks (-B4) are also damaged and must
  // be rejected.
  ToolRun run = RunTool({"lz4", "-c", "-q", "-BX", "-B4"}, data);
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectRejectsDamage(kLz4, run.out, data, /*checksummed=*/true);
}

TEST(Lz4, WholeStreamMoves) {
  const std::string data = TextLike(900000);
  base::StringStreamWriter packed;
  encoder enc(&packed);
  PieceReader src(data, kMixed);
  // Each direction moves all 900000 bytes in one call and reports that count.
  auto [read, rerr] = enc.ReadFrom(src);
  EXPECT_FALSE(rerr);
  EXPECT_EQ(read, static_cast<std::int64_t>(data.size()));
  ASSERT_FALSE(enc.Close());

  base::StringReader in(packed.str());
  decoder dec(&in, {});
  base::StringStreamWriter back;
  auto [wrote, werr] = dec.WriteTo(back);
  EXPECT_FALSE(werr);
  EXPECT_EQ(wrote, static_cast<std::int64_t>(data.size()));
  EXPECT_TRUE(back.str() == data);
}

TEST(Lz4, ContentSizeFromTheHeader) {
  const std::string data = TextLike(12345);
  ToolRun sized = RunTool({"lz4", "-c", "-q", "--content-size"}, data);
  ASSERT_EQ(sized.status, 0) << sized.err;
  base::StringReader in(sized.out);
  decoder dec(&in, {});
  // The header is parsed only by a read, so the size is still 0.
  EXPECT_EQ(dec.Size(), 0u);  // nothing read yet
  char buf[100];
  ASSERT_FALSE(dec.Read(buf, sizeof buf).err);
  EXPECT_EQ(dec.Size(), 12345u);

  const std::string ours = Compress(kLz4, data).value;
  base::StringReader oursIn(ours);
  // Reset clears the 12345; this codec's frames record no size, so Size stays 0.
  dec.Reset(&oursIn);
  EXPECT_EQ(ReadInPieces(dec, kWhole).value.size(), data.size());
  EXPECT_EQ(dec.Size(), 0u);
}

TEST(Lz4, ToolsReadOurs) {
  const std::string data = TextLike(900000);
  auto [packed, err] = Compress(kLz4, data, {}, kMixed);
  ASSERT_FALSE(err);
  // The tool must read two of this codec's frames in a row.
  ToolRun run = RunTool({"lz4", "-d", "-c"}, packed + packed);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out == data + data);
}

TEST(Lz4, WeReadTheTools) {
  const std::string a = TextLike(700000, 8), b = Random(300000, 9);
  // Levels, dependent blocks (-BD), small and large block sizes, and frames without a content
  // checksum; a text frame and a random frame are decoded as one stream.
  const std::vector<std::vector<std::string>> flags = {
      {"-1"}, {"-9"}, {"-1", "-BD"}, {"-1", "-B4"}, {"-1", "-BX"}, {"-1", "--no-frame-crc"}, {"-12", "-B7"}};
  for (const auto& f : flags) {
    std::vector<std::string> argv = {"lz4", "-c", "-q"};
    argv.insert(argv.end(), f.begin(), f.end());
    ToolRun ra = RunTool(argv, a), rb = RunTool(argv, b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    for (const Pieces* input : {&kWhole, &kMixed}) {
      auto [out, err] = Decompress(kLz4, ra.out + rb.out, kMixed, *input);
      EXPECT_FALSE(err) << fmt::format("{}", fmt::join(f, " ")) << ": " << err.Text();
      EXPECT_TRUE(out == a + b) << fmt::format("{}", fmt::join(f, " "));
    }
  }
}

}  // namespace
}  // namespace felsward::encoding::lz4
