/*
 * Tests the zstd codec through its public Encoding and, where the interface is not enough, through
 * the internal decoder and encoder. The tests cover round trips, how compression options map to
 * library levels and frame headers, and option errors that show at first use. They also cover
 * closing and resetting, reuse of pooled contexts, frame sequences, bad input and exchange with
 * the zstd command-line tool. The encodingtest helpers drive streams in chosen piece patterns
 * (kWhole, kTiny, kMixed), so the results must not depend on how the bytes are split. The tests
 * share the process-wide context pools, so a context parked by one encoder can be taken by a later
 * one.
 */
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include "felsward/encoding/zstd/zstd.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include "base/coding.h"
#include "felsward/encoding/encodingtest/encodingtest.h"
#include "felsward/encoding/zstd/internal/streams.h"

namespace felsward::encoding::zstd {
namespace {

using namespace encodingtest;
using internal::decoder;
using internal::encoder;

const Encoding kZstd;

// The static_cast holds only for objects made by kZstd, whose NewDecoder and NewEncoder return
// internal::decoder and internal::encoder; it gives the tests String, WriteTo and ReadFrom of the
// concrete types.
decoder& AsDecoder(const std::unique_ptr<Decoder>& d) { return static_cast<decoder&>(*d); }
encoder& AsEncoder(const std::unique_ptr<Encoder>& e) { return static_cast<encoder&>(*e); }

// ZSTD_getFrameHeader returns 0 only when it parsed a whole header; a positive count (more bytes
// needed) or an error code fails the expectation, and h then stays zeroed or partly filled.
ZSTD_frameHeader FrameHeader(std::string_view frame) {
  ZSTD_frameHeader h{};
  EXPECT_EQ(ZSTD_getFrameHeader(&h, frame.data(), frame.size()), 0u);
  return h;
}

TEST(Zstd, RoundTrips) { ExpectRoundTrips(kZstd, 256 * 1024); }

TEST(Zstd, Settings) {
  struct Case {
    Compression c;
    int level;
  };
  // Compression(9) and Compression(-2) match none of SetCompression's four branches, so the preset
  // level 3 must survive them.
  for (const Case& c : {Case{kDefault, 2}, Case{kFaster, 1}, Case{kBetter, 3}, Case{kBest, 4}, Case{Compression(9), 3},
                        Case{Compression(-2), 3}}) {
    encoderConfig cfg;
    cfg.level = 3;
    cfg.SetCompression(c.c);
    EXPECT_EQ(cfg.level, c.level) << c.c.String();
  }
  // LibraryLevel indexes {1, 3, 7, 11} with level - 1; 0 and 5 fall outside 1..4 and give 0, which
  // Validate reports as an unknown encoder level.
  for (auto [level, want] : {std::pair{1, 1}, {2, 3}, {3, 7}, {4, 11}, {0, 0}, {5, 0}}) {
    EXPECT_EQ(LibraryLevel(level), want) << level;
  }

  const std::string data = TextLike(1 << 20);
  auto packed = [&](EncoderOptions opts) { return Compress(kZstd, data, opts, kMixed).value; };
  // The default is what no option gives; better levels give smaller output.
  const std::string none = packed({}), def = packed({CompressionOption(kDefault)});
  // encoderConfig.level starts at 2, the same value kDefault sets, so both encoders are configured
  // identically and their bytes must match.
  EXPECT_TRUE(none == def);
  const std::string faster = packed({CompressionOption(kFaster)}), better = packed({CompressionOption(kBetter)}),
                    best = packed({CompressionOption(kBest)});
  // The four speeds map to libzstd levels 1, 3, 7 and 11; on 1 MiB of text-like data each step up
  // is expected to shrink the output strictly.
  EXPECT_GT(faster.size(), def.size());
  EXPECT_GT(def.size(), better.size());
  EXPECT_GT(better.size(), best.size());
  // The window is the block size; no checksum, no content size.
  const ZSTD_frameHeader h = FrameHeader(def);
  // The default blockSize of 256 KiB gives a window log of 18 through WindowLog. The content size
  // is unknown because 1 MiB overflows the 128 KiB stage, so libzstd receives the data streamed,
  // without its total.
  EXPECT_EQ(h.windowSize, 256u * 1024);
  EXPECT_EQ(h.checksumFlag, 0u);
  EXPECT_EQ(h.frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
  // 1 << 20 passes WindowLog as log 20, so the frame header's window follows the option.
  EXPECT_EQ(FrameHeader(packed({BlockSizeOption(1 << 20)})).windowSize, 1u << 20);
}

// A stream that ends within its first block is compressed knowing its size: the frame is
// what one-shot compression with the same settings writes.
TEST(Zstd, ShortStreamsAreCompressedWhole) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  // 128 KiB equals kStageSize (ZSTD_BLOCKSIZE_MAX), the largest stream that staged_ + n <=
  // kStageSize keeps in the stage until Close. Start then hands all of it to libzstd with
  // ZSTD_e_end in one call, like ZSTD_compress2 does.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{50000}, std::size_t{128} << 10}) {
    const std::string data = TextLike(size);
    for (Compression level : {kFaster, kBest}) {
      encoderConfig cfg;
      cfg.SetCompression(level);
      ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters);
      ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, LibraryLevel(cfg.level));
      ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, 18);
      std::string want(ZSTD_compressBound(size), '\0');
      // The one-shot result is the reference, made with the same level and window log 18 that the
      // default encoder configuration produces.
      want.resize(ZSTD_compress2(c, want.data(), want.size(), data.data(), data.size()));
      auto [got, err] = Compress(kZstd, data, {CompressionOption(level)}, kMixed);
      ASSERT_FALSE(err);
      EXPECT_TRUE(got == want) << size << " bytes at " << level.String();
      // Even the empty stream records its size (0), since the single ZSTD_e_end call tells libzstd
      // the input is complete.
      EXPECT_EQ(FrameHeader(got).frameContentSize, size);
    }
  }
  ZSTD_freeCCtx(c);
}

TEST(Zstd, OptionErrorsShowAtFirstUse) {
  struct Case {
    std::string name;
    int concurrency, blockSize;
    std::string err;
  };
  // Validate checks concurrency before the window, so the window cases keep concurrency 1. 300000
  // is no power of two, 512 is below 1 << 10, and 1 << 28 is above 1 << 27.
  const Case cases[] = {
      {"no concurrency", 0, 256 * 1024, "zstd: encoder concurrency must be at least 1: 0"},
      {"negative concurrency", -3, 256 * 1024, "zstd: encoder concurrency must be at least 1: -3"},
      {"window not a power of two", 1, 300000,
       "zstd: window size must be a power of two from 1024 to 134217728: 300000"},
      {"window too small", 1, 512, "zstd: window size must be a power of two from 1024 to 134217728: 512"},
      {"window too large", 1, 1 << 28, "zstd: window size must be a power of two from 1024 to 134217728: 268435456"},
  };
  // Each construction fails in TakeHook, so err_ is kept and hook_ stays null. Write and Flush
  // return that error, while Close, seeing no hook, returns no error both times and writes
  // nothing.
  for (const Case& c : cases) {
    base::StringStreamWriter out;
    auto enc = kZstd.NewEncoder(&out, {ConcurrencyOption(c.concurrency), BlockSizeOption(c.blockSize)});
    auto [n, err] = enc->Write("abc", 3);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(err.Text(), c.err) << c.name;
    EXPECT_EQ(AsEncoder(enc).String(), "zstd(" + c.err + ")");
    EXPECT_EQ(enc->Flush().Text(), c.err);
    EXPECT_FALSE(enc->Close());
    EXPECT_FALSE(enc->Close());
    EXPECT_EQ(out.str(), "");
  }
  base::StringReader in("");
  // libzstd ignores decoder concurrency, yet Validate still rejects values below 1.
  auto dec = kZstd.NewDecoder(&in, {ConcurrencyOption(0)});
  char buf[4];
  EXPECT_EQ(dec->Read(buf, 4).err.Text(), "zstd: decoder concurrency must be at least 1: 0");
  EXPECT_EQ(AsDecoder(dec).String(), "zstd(zstd: decoder concurrency must be at least 1: 0)");
  EXPECT_FALSE(dec->Close());
}

TEST(Zstd, EmptyStreamIsACompleteFrame) {
  for (Compression c : {kDefault, kBest}) {
    auto [frame, err] = Compress(kZstd, "", {CompressionOption(c)});
    ASSERT_FALSE(err);
    // Close on an encoder that was never written runs Start with ZSTD_e_end on zero staged bytes,
    // which still emits a whole frame. findFrameCompressedSize matching the size shows the frame
    // is exactly one complete frame.
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(ZSTD_findFrameCompressedSize(frame.data(), frame.size()), frame.size());
    EXPECT_EQ(Decompress(kZstd, frame).value, "");
    ToolRun run = RunTool({"zstd", "-d", "-c"}, frame);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(Zstd, ClosedDecoder) {
  auto [frame, err] = Compress(kZstd, "some text");
  ASSERT_FALSE(err);
  base::StringReader in(frame);
  auto dec = kZstd.NewDecoder(&in);
  EXPECT_EQ(AsDecoder(dec).String(), "zstd");
  // The first Close restarts the unused context onto DevNull and parks it; the second finds no
  // hook and returns at once.
  EXPECT_FALSE(dec->Close());
  EXPECT_FALSE(dec->Close());
  EXPECT_EQ(AsDecoder(dec).String(), "zstd(closed)");
  char buf[16];
  auto [n, rerr] = dec->Read(buf, sizeof buf);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(rerr == base::ErrEOF());
  base::StringStreamWriter sink;
  auto [moved, werr] = AsDecoder(dec).WriteTo(sink);
  EXPECT_EQ(moved, 0);
  EXPECT_FALSE(werr);
  // Reset gives it a library decoder again.
  base::StringReader again(frame);
  // Reset on a closed decoder goes through Start, which takes a context again with the decoder's
  // own cfg_.
  dec->Reset(&again);
  EXPECT_EQ(AsDecoder(dec).String(), "zstd");
  EXPECT_EQ(ReadInPieces(*dec, kTiny).value, "some text");

  // Start turns a null reader into DevNull; after Restart midFrame_ is false, so the empty input
  // ends with plain EOF rather than ErrUnexpectedEOF.
  auto none = kZstd.NewDecoder(nullptr);
  auto [m, nerr] = none->Read(buf, sizeof buf);
  EXPECT_EQ(m, 0u);
  EXPECT_TRUE(nerr == base::ErrEOF());
}

TEST(Zstd, ClosedEncoder) {
  base::StringStreamWriter out;
  auto enc = kZstd.NewEncoder(&out);
  ASSERT_FALSE(base::WriteFull(*enc, "payload"));
  // Close finishes the frame before parking, so out holds a complete frame that decodes to
  // payload.
  ASSERT_FALSE(enc->Close());
  EXPECT_FALSE(enc->Close());
  EXPECT_EQ(AsEncoder(enc).String(), "zstd(closed)");
  auto [n, err] = enc->Write("x", 1);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(err == base::ErrClosedPipe());
  EXPECT_TRUE(enc->Flush() == base::ErrClosedPipe());
  base::StringReader more("more");
  EXPECT_TRUE(AsEncoder(enc).ReadFrom(more).err == base::ErrClosedPipe());
  EXPECT_EQ(Decompress(kZstd, out.str()).value, "payload");

  base::StringStreamWriter next;
  // Reset on the closed encoder takes a context again and starts a new frame on next, leaving out
  // untouched.
  enc->Reset(&next);
  EXPECT_EQ(AsEncoder(enc).String(), "zstd");
  ASSERT_FALSE(base::WriteFull(*enc, "second"));
  ASSERT_FALSE(enc->Close());
  EXPECT_EQ(Decompress(kZstd, next.str()).value, "second");
}

// A pooled library codec takes the configuration of the encoder that takes it, not the
// one it had: each encoder's output is what a fresh one with its settings writes.
TEST(Zstd, PooledEncodersTakeTheirTakersSettings) {
  // 600000 bytes overflow the stage, so each encoder streams. Alternating settings makes contexts
  // move between differently configured encoders, and ZSTD_reset_session_and_parameters in
  // Configure must clear every earlier setting for the bytes to match.
  const std::string data = TextLike(600000);
  auto fresh = [&](EncoderOptions opts) { return Compress(kZstd, data, opts).value; };
  const std::string best = fresh({CompressionOption(kBest), BlockSizeOption(1 << 20)});
  const std::string def = fresh({});
  const std::string faster = fresh({CompressionOption(kFaster)});
  for (int round = 0; round < 3; round++) {
    EXPECT_TRUE(fresh({}) == def);
    EXPECT_TRUE(fresh({CompressionOption(kBest), BlockSizeOption(1 << 20)}) == best);
    EXPECT_TRUE(fresh({CompressionOption(kFaster)}) == faster);
  }
  EXPECT_NE(best, def);

  // An encoder keeps its own settings across Close and Reset.
  base::StringStreamWriter a, b;
  auto enc = kZstd.NewEncoder(&a, {CompressionOption(kBest), BlockSizeOption(1 << 20)});
  ASSERT_FALSE(base::WriteFull(*enc, data));
  ASSERT_FALSE(enc->Close());
  EXPECT_FALSE(Compress(kZstd, "in between").err);  // takes the parked codec and parks it again
  // The encoder's cfg_ outlives its context, so the context taken on Reset is configured for best
  // with a 1 MiB window again.
  enc->Reset(&b);
  ASSERT_FALSE(base::WriteFull(*enc, data));
  ASSERT_FALSE(enc->Close());
  EXPECT_TRUE(a.str() == best);
  EXPECT_TRUE(b.str() == best);
}

TEST(Zstd, FailedDecoderRecoversAfterReset) {
  auto [frame, err] = Compress(kZstd, TextLike(100000));
  ASSERT_FALSE(err);
  std::string bad = frame;  // a damaged block: libzstd notices the broken entropy tables or sizes
  bad[bad.size() / 2] ^= 0x55;
  bad[bad.size() / 2 + 1] ^= 0x55;
  const std::string garbage = "this is not a zstd frame at all";
  for (const std::string* input : {&std::as_const(bad), &garbage}) {
    base::StringReader in(*input);
    auto dec = kZstd.NewDecoder(&in);
    auto [out, derr] = ReadInPieces(*dec, kWhole);
    // Frames carry no checksum, so the damaged frame may decode without an error; only garbage,
    // whose first bytes fail MagicContinues, must fail.
    if (input == &garbage) {
      EXPECT_TRUE(derr) << "garbage read cleanly";
    }
    // decoder::Close parks the context even after a decoding error, because Restart clears the
    // sticky err_ and the libzstd session.
    EXPECT_FALSE(dec->Close());
    base::StringReader good(frame);
    dec->Reset(&good);
    auto [back, gerr] = ReadInPieces(*dec, kMixed);
    EXPECT_FALSE(gerr) << gerr.Text();
    EXPECT_EQ(back.size(), 100000u);
  }
}

TEST(Zstd, FramesOneAfterAnother) {
  const std::string a = Compress(kZstd, "first|").value, b = Compress(kZstd, "second").value;
  // A skippable frame: magic, length, payload.
  std::string skippable(8, '\0');
  base::coding::StoreFixed32(skippable.data(), 0x184D2A50);
  // The second word is the payload length, matching the five bytes of "skip!".
  base::coding::StoreFixed32(skippable.data() + 4, 5);
  skippable += "skip!";
  struct Case {
    std::string name, input, want;
    bool fails;
  };
  const Case cases[] = {
      {"two frames", a + b, "first|second", false},
      {"skippable frame between", a + skippable + b, "first|second", false},
      {"garbage after a frame", a + "garbage", "first|", true},
      {"second frame cut", a + b.substr(0, b.size() - 2), "first|", true},
      // A cut frame of an old format, which libzstd would end without an error.
      {"legacy frame", std::string("\x25\xb5\x2f\xfd\x00\xff\xff\xfc", 8), "", true},
      {"legacy frame after a frame", a + std::string("\x25\xb5\x2f\xfd\x00\xff\xff\xfc", 8), "first|", true},
      // A legacy magic number one byte in: no current frame, whichever pieces it comes in.
      {"legacy magic after a first byte", std::string("\x28\x26\xb5\x2f\xfd\x00\xfd\x00\x19", 9), "", true},
      // libzstd's one pass over a whole frame takes this frame, its streaming path does not.
      {"block over a window of 0 bytes", std::string("\x28\xb5\x2f\xfd\x20\x00\x03\x00\x00\x7a", 10), "", true},
      {"current magic cut short", a + std::string("\x28\xb5\x2f\xfe", 4), "first|", true},
      {"skippable magic cut short", a + std::string("\x5a\x2a\x4d\x19\x00\x00\x00\x00", 8), "first|", true},
  };
  // One byte, then the rest: libzstd looks for a legacy magic number in the rest.
  const Pieces oneThenMore = {1, 64};
  for (const Case& c : cases) {
    // Each case is read whole, in tiny pieces and as one byte then the rest, so the magic-number
    // checks must hold wherever the reads split a frame.
    for (const Pieces* input : {&kWhole, &kTiny, &oneThenMore}) {
      auto [out, err] = Decompress(kZstd, c.input, kMixed, *input);
      EXPECT_EQ(static_cast<bool>(err), c.fails) << c.name << ": " << err.Text();
      if (!c.fails) {
        EXPECT_EQ(out, c.want) << c.name;
      }
      // Bytes decoded before a failure are delivered first: decoderHook returns out.pos and hands
      // out the kept error on the next call.
      EXPECT_EQ(out.substr(0, c.want.size()), c.want) << c.name;
    }
  }
  // Cutting the last byte leaves midFrame_ true when the input ends, so the decoder reports
  // ErrUnexpectedEOF instead of EOF.
  auto [out, err] = Decompress(kZstd, a.substr(0, a.size() - 1));
  EXPECT_TRUE(err == base::ErrUnexpectedEOF()) << err.Text();
}

TEST(Zstd, DamageIsRejectedOrHarmless) {
  const std::string data = TextLike(20000);
  // The encoder sets ZSTD_c_checksumFlag to 0, so its frames are checked as unchecksummed.
  ExpectRejectsDamage(kZstd, Compress(kZstd, data).value, data, /*checksummed=*/false);
  // The tool's frames carry a checksum: damage never yields other data.
  ToolRun run = RunTool({"zstd", "-c", "-3"}, data);
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectRejectsDamage(kZstd, run.out, data, /*checksummed=*/true);
}

TEST(Zstd, FlushMakesWrittenDataReadable) {
  base::StringStreamWriter out;
  auto enc = kZstd.NewEncoder(&out);
  const std::string data = TextLike(5000);
  ASSERT_FALSE(base::WriteFull(*enc, data));
  // Flush with nothing compressed yet starts the frame with ZSTD_e_flush. The 5000 staged bytes
  // then come out as complete blocks but without a frame end, hence all data followed by
  // ErrUnexpectedEOF.
  ASSERT_FALSE(enc->Flush());
  auto [sofar, err] = Decompress(kZstd, out.str(), kMixed);
  EXPECT_TRUE(sofar == data);
  EXPECT_TRUE(err == base::ErrUnexpectedEOF()) << err.Text();
  ASSERT_FALSE(enc->Close());
}

TEST(Zstd, WholeStreamMoves) {
  const std::string data = TextLike(700000);
  base::StringStreamWriter packed;
  auto enc = kZstd.NewEncoder(&packed);
  PieceReader src(data, kMixed);
  // ReadFrom copies through a 128 KiB buffer into Write. 700000 bytes overflow the stage, so this
  // exercises the streamed path, and WriteTo below copies the decoded output the same way.
  auto [read, rerr] = AsEncoder(enc).ReadFrom(src);
  EXPECT_FALSE(rerr);
  EXPECT_EQ(read, static_cast<std::int64_t>(data.size()));
  ASSERT_FALSE(enc->Close());

  base::StringReader in(packed.str());
  auto dec = kZstd.NewDecoder(&in);
  base::StringStreamWriter back;
  auto [wrote, werr] = AsDecoder(dec).WriteTo(back);
  EXPECT_FALSE(werr);
  EXPECT_EQ(wrote, static_cast<std::int64_t>(data.size()));
  EXPECT_TRUE(back.str() == data);
}

TEST(Zstd, WorkerThreads) {
  const std::string data = TextLike(6 << 20);
  // Concurrency 4 sets ZSTD_c_nbWorkers to 4, so poolable() is false and Close frees the context
  // and its threads; the frame must still be valid for both decoders.
  auto [packed, err] = Compress(kZstd, data, {ConcurrencyOption(4)}, kMixed);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(Decompress(kZstd, packed).value == data);
  ToolRun run = RunTool({"zstd", "-d", "-c"}, packed);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out == data);
}

TEST(Zstd, ToolsReadOurs) {
  const std::string data = TextLike(900000);
  for (Compression c : {kDefault, kFaster, kBetter, kBest}) {
    auto [packed, err] = Compress(kZstd, data, {CompressionOption(c)}, kMixed);
    ASSERT_FALSE(err);
    // Two frames back to back check that the tool reads a sequence of our frames, not just one.
    ToolRun run = RunTool({"zstd", "-d", "-c"}, packed + packed);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == data + data) << c.String();
  }
}

TEST(Zstd, WeReadTheTools) {
  const std::string a = TextLike(400000, 5), b = Random(100000, 6);
  // The tool's levels go beyond this codec's four, including a negative --fast level. a's frames
  // carry the tool's checksum and b's do not, so the decoder must read both kinds in sequence.
  for (std::string level : {"-1", "-3", "-19", "--fast=3"}) {
    ToolRun ra = RunTool({"zstd", "-c", "-q", level}, a);
    ToolRun rb = RunTool({"zstd", "-c", "-q", "--no-check", level}, b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    for (const Pieces* input : {&kWhole, &kMixed}) {
      auto [out, err] = Decompress(kZstd, ra.out + rb.out, kMixed, *input);
      EXPECT_FALSE(err) << level << ": " << err.Text();
      EXPECT_TRUE(out == a + b) << level;
    }
  }
}

}  // namespace
}  // namespace felsward::encoding::zstd
