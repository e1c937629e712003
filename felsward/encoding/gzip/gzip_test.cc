/*
 * Tests the gzip codec against zlib and the gzip command-line tool. It covers round trips through
 * the shared helpers, byte-for-byte equality with zlib at each mapped level, lazy header reading
 * and sticky errors cleared by Reset. It also covers multi-member streams, damaged and cut input,
 * reader and writer failures passed through, and streams exchanged with the tool in both
 * directions. ZlibGzip is the reference encoder throughout, and ZLIB_CONST makes zlib's input
 * pointer const so read-only data can be passed.
 */
#define ZLIB_CONST
#include "felsward/encoding/gzip/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "felsward/encoding/encodingtest/encodingtest.h"

namespace felsward::encoding::gzip {
namespace {

using namespace encodingtest;

const Encoding kGzip;

// zlib's own gzip stream of data at a level, in one call.
std::string ZlibGzip(std::string_view data, int level) {
  z_stream z{};
  // Window bits 31 (15 plus 16) match the encoder's gzip-wrapped largest window, so both outputs
  // can be compared byte for byte.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound is large enough for one Z_FINISH call to complete the stream; the resize to
  // total_out then drops the unused tail.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<const Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Counts the reads it is asked for.
class CountingReader : public base::Reader {
 public:
  explicit CountingReader(std::string_view s) : in_(s) {}
  base::Result<std::size_t> Read(char* p, std::size_t n) override {
    reads++;
    return in_.Read(p, n);
  }
  int reads = 0;

 private:
  base::StringReader in_;
};

TEST(Gzip, RoundTrips) { ExpectRoundTrips(kGzip, 64 * 1024); }

TEST(Gzip, CompressionLevels) {
  struct Case {
    Compression c;
    int level;
  };
  // Compression(4) and Compression(-1) are values SetCompression does not map, so the preset level
  // 5 must survive.
  for (const Case& c : {Case{kDefault, -1}, Case{kFaster, 1}, Case{kBetter, 6}, Case{kBest, 9}, Case{Compression(4), 5},
                        Case{Compression(-1), 5}}) {
    encoderConfig cfg;
    cfg.level = 5;
    cfg.SetCompression(c.c);
    EXPECT_EQ(cfg.level, c.level) << c.c.String();
  }
  // The encoder writes what zlib writes at the level: better is level 6, faster 1.
  const std::string data = TextLike(200000);
  // zlib's default level -1 compresses as level 6, so the default encoder has to match ZlibGzip at
  // 6.
  for (const Case& c : {Case{kDefault, 6}, Case{kFaster, 1}, Case{kBetter, 6}, Case{kBest, 9}}) {
    // Writes come in kMixed pieces: the output must not depend on how the input was split.
    auto [packed, err] = Compress(kGzip, data, {CompressionOption(c.c)}, kMixed);
    ASSERT_FALSE(err);
    EXPECT_TRUE(packed == ZlibGzip(data, c.level)) << c.c.String();
  }
}

TEST(Gzip, HeaderReadAtFirstRead) {
  const std::string packed = ZlibGzip("hello", 6);
  CountingReader in(packed);
  auto dec = kGzip.NewDecoder(&in);
  // Making a decoder reads nothing; the header is read only on the first Read.
  EXPECT_EQ(in.reads, 0);
  auto [out, err] = ReadInPieces(*dec, kWhole);
  EXPECT_FALSE(err);
  EXPECT_EQ(out, "hello");
  EXPECT_GT(in.reads, 0);

  CountingReader unread(packed);
  auto idle = kGzip.NewDecoder(&unread);
  // Closing a decoder that was never read succeeds and still touches no input.
  EXPECT_FALSE(idle->Close());
  EXPECT_EQ(unread.reads, 0);
}

TEST(Gzip, StartErrorIsKeptUntilReset) {
  struct Case {
    std::string name, input;
    const base::Error* want;
  };
  // Empty input ends cleanly before any member (ErrEOF). Text fails zlib's header check
  // (ErrHeader). Five bytes stop inside the 10-byte fixed header, so the input ends while inflate
  // still wants more (ErrUnexpectedEOF).
  const Case cases[] = {
      {"empty stream", "", &base::ErrEOF()},
      {"not gzip", "plain text, not gzip", &ErrHeader()},
      {"cut header", ZlibGzip("abc", 6).substr(0, 5), &base::ErrUnexpectedEOF()},
  };
  for (const Case& c : cases) {
    base::StringReader in(c.input);
    auto dec = kGzip.NewDecoder(&in);
    char buf[16];
    // Three reads show the error is sticky: each one returns no bytes and the same error.
    for (int i = 0; i < 3; i++) {
      auto [n, err] = dec->Read(buf, sizeof buf);
      EXPECT_EQ(n, 0u) << c.name;
      EXPECT_TRUE(err == *c.want) << c.name << ": " << err.Text();
    }
    // The same decoder, and its zlib state, serve a good stream after Reset.
    const std::string good = ZlibGzip("after reset", 9);
    base::StringReader next(good);
    // Reset clears the decoder's start flag, so the next Read restarts the kept zlib reader on the
    // new input.
    dec->Reset(&next);
    auto [out, err] = ReadInPieces(*dec, kMixed);
    EXPECT_FALSE(err) << c.name << ": " << err.Text();
    EXPECT_EQ(out, "after reset");
  }
}

TEST(Gzip, Members) {
  const std::string a = ZlibGzip("first member\n", 6), b = ZlibGzip("second\n", 1), none = ZlibGzip("", 6);
  struct Case {
    std::string name, input, want;
    const base::Error* err;  // after the bytes
  };
  // A default error means success: a case passes when the decoder reports nothing after its bytes.
  const base::Error ok;
  // An empty member adds no bytes, and reading goes on to the next one. Eight zeros after a member
  // are not a header. A single byte after a member begins a header that never completes.
  const Case cases[] = {
      {"two members", a + b, "first member\nsecond\n", &ok},
      {"empty member between", a + none + b, "first member\nsecond\n", &ok},
      {"garbage after a member", a + "xyz", "first member\n", &ErrHeader()},
      {"zeros after a member", a + std::string(8, '\0'), "first member\n", &ErrHeader()},
      {"a lone magic byte after", a + "\x1f", "first member\n", &base::ErrUnexpectedEOF()},
      {"second member cut", a + b.substr(0, b.size() - 3), "first member\nsecond\n", &base::ErrUnexpectedEOF()},
  };
  for (const Case& c : cases) {
    // With kTiny, headers and member boundaries arrive split across reads of 1 to 3 bytes.
    for (const Pieces* input : {&kWhole, &kTiny}) {
      PieceReader in(c.input, *input);
      auto dec = kGzip.NewDecoder(&in);
      auto [out, err] = ReadInPieces(*dec, kMixed);
      EXPECT_EQ(out, c.want) << c.name;
      EXPECT_TRUE(err == *c.err) << c.name << ": " << err.Text();
    }
  }
}

TEST(Gzip, DamageIsAnError) {
  const std::string data = TextLike(20000);
  auto [packed, err] = Compress(kGzip, data);
  ASSERT_FALSE(err);
  // The gzip trailer holds a CRC-32 and the length, so any corruption must give an error or the
  // original bytes.
  ExpectRejectsDamage(kGzip, packed, data, /*checksummed=*/true);

  std::string badSum = packed;
  // The trailer is the CRC-32 followed by a 4-byte length; size - 6 is the third CRC byte, so zlib
  // reports a data check failure, mapped to ErrChecksum.
  badSum[badSum.size() - 6] ^= 1;  // the CRC-32 in the trailer
  auto [out, derr] = Decompress(kGzip, badSum);
  EXPECT_TRUE(derr == ErrChecksum()) << derr.Text();
}

// Bits zlib has taken may still decode at the end of the input: a cut stream gives the
// same bytes and error however small the reads.
TEST(Gzip, CutStreamsGiveAllTheyHold) {
  const std::string data = TextLike(30000);
  const std::string packed = ZlibGzip(data, 6);
  // Cutting 9 bytes from the end removes the 8-byte trailer and one byte of deflate data.
  for (std::size_t cut : {packed.size() / 3, packed.size() / 2, packed.size() - 9}) {
    auto [whole, werr] = Decompress(kGzip, packed.substr(0, cut), kWhole);
    // Tiny output reads make the decoder call inflate with no new input, so bits zlib already
    // holds must still be decoded before the cut is reported.
    auto [tiny, terr] = Decompress(kGzip, packed.substr(0, cut), kTiny);
    EXPECT_TRUE(werr == base::ErrUnexpectedEOF()) << werr.Text();
    EXPECT_TRUE(terr == base::ErrUnexpectedEOF()) << terr.Text();
    EXPECT_EQ(tiny.size(), whole.size()) << "cut at " << cut;
    EXPECT_TRUE(data.starts_with(tiny));
  }
  // A member whose last code is a match that reaches before the start of the data.
  const std::string tooFar(
      "\x1f\x8b\x08\x00\x00\x00\x00\x04\x02\x03\x75\x56\x5b\x72\xdb\x30\x0c\xfc\xe7\x29\x7c\x04\xbe\x1f"
      "\xc7\x49\x3c\xca\xb4\x8d\x33\x6e\x6d\xa7\x99\xde\xbe\x94\x00\x49\xbb\xb4\x32\x9e\x91\x25\x12"
      "\x8f\x25\xb0\x00\x78\x7f\x32\x8d",
      55);
  // zlib's message is neither a header nor a checksum message, so it is wrapped as "corrupt
  // input".
  for (const Pieces* reads : {&kWhole, &kTiny}) {
    auto [out, err] = Decompress(kGzip, tooFar, *reads);
    EXPECT_EQ(err.Text(), "gzip: corrupt input: invalid distance too far back");
  }
}

TEST(Gzip, ReadErrorsPassThrough) {
  const base::Error broken = base::New("disk on fire");
  // Hands out head, then returns err on every later read and never signals the end.
  struct failingReader : base::Reader {
    std::string head;
    base::Error err;
    base::Result<std::size_t> Read(char* p, std::size_t n) override {
      if (head.empty()) return {0, err};
      std::size_t k = std::min(n, head.size());
      head.copy(p, k);
      head.erase(0, k);
      return k;
    }
  } in;
  // The first 3000 bytes of a longer stream make the error arrive in the middle of a member.
  in.head = ZlibGzip(TextLike(50000), 6).substr(0, 3000);
  in.err = broken;
  auto dec = kGzip.NewDecoder(&in);
  auto [out, err] = ReadInPieces(*dec, kMixed);
  EXPECT_TRUE(err == broken) << err.Text();
  // Bytes decoded before the failure come out before the error.
  EXPECT_GT(out.size(), 0u);
}

TEST(Gzip, EncoderLifeCycle) {
  base::StringStreamWriter out;
  auto enc = kGzip.NewEncoder(&out);
  const std::string data = TextLike(10000);
  ASSERT_FALSE(base::WriteFull(*enc, data));
  // A flush makes everything written so far readable, though the member is not ended.
  ASSERT_FALSE(enc->Flush());
  auto [sofar, err] = Decompress(kGzip, out.str(), kMixed);
  EXPECT_TRUE(sofar == data);
  EXPECT_TRUE(err == base::ErrUnexpectedEOF()) << err.Text();

  ASSERT_FALSE(enc->Close());
  // A second Close returns no error because the encoder is already closed.
  EXPECT_FALSE(enc->Close());
  auto [n, werr] = enc->Write("x", 1);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(werr == base::ErrClosedPipe());
  EXPECT_TRUE(enc->Flush() == base::ErrClosedPipe());
  auto [all, rerr] = Decompress(kGzip, out.str());
  EXPECT_FALSE(rerr);
  EXPECT_TRUE(all == data);

  // Reset opens it again on another stream, with a member of its own.
  base::StringStreamWriter next;
  // Reset calls deflateReset, so the next writes start a new member with its own header.
  enc->Reset(&next);
  ASSERT_FALSE(base::WriteFull(*enc, "again"));
  ASSERT_FALSE(enc->Close());
  EXPECT_EQ(Decompress(kGzip, next.str()).value, "again");

  // A stream closed with nothing written is a complete, empty member.
  auto [empty, eerr] = Compress(kGzip, "");
  EXPECT_FALSE(eerr);
  // The default level is 6 in zlib, so an empty stream must equal zlib's empty member at 6.
  EXPECT_TRUE(empty == ZlibGzip("", 6));
}

TEST(Gzip, WriteErrorsAreKept) {
  const base::Error full = base::New("disk full");
  struct failingWriter : base::StreamWriter {
    base::Error err;
    base::Result<std::size_t> Write(const char*, std::size_t) override { return {0, err}; }
  } sink;
  sink.err = full;
  auto enc = kGzip.NewEncoder(&sink, {CompressionOption(kFaster)});
  // 300000 incompressible bytes at level 1 fill the 64 KiB output buffer within this one Write, so
  // the failing sink is reached partway through and only part of n is taken.
  const std::string data = Random(300000);
  auto [n, err] = enc->Write(data.data(), data.size());
  EXPECT_LT(n, data.size());
  EXPECT_TRUE(err == full);
  EXPECT_TRUE(enc->Write("x", 1).err == full);
  // The kept error is returned without running the finish step.
  EXPECT_TRUE(enc->Close() == full);
}

TEST(Gzip, ToolsReadOurs) {
  const std::string data = TextLike(300000);
  for (Compression c : {kDefault, kFaster, kBetter, kBest}) {
    auto [packed, err] = Compress(kGzip, data, {CompressionOption(c)}, kMixed);
    ASSERT_FALSE(err);
    // Two of our members back to back; the tool must decompress both and join their bytes.
    ToolRun run = RunTool({"gzip", "-d", "-c"}, packed + packed);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == data + data) << c.String();
  }
  ToolRun empty = RunTool({"gzip", "-d", "-c"}, Compress(kGzip, "").value);
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
}

TEST(Gzip, WeReadTheTools) {
  const std::string a = TextLike(150000, 3), b = Random(70000, 4);
  for (std::string level : {"-1", "-6", "-9"}) {
    // -n leaves the name and time out of the header, while the second stream keeps the tool's
    // default header; the two joined must decode as a + b.
    ToolRun ra = RunTool({"gzip", "-c", "-n", level}, a);
    ToolRun rb = RunTool({"gzip", "-c", level}, b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    for (const Pieces* input : {&kWhole, &kMixed}) {
      auto [out, err] = Decompress(kGzip, ra.out + rb.out, kMixed, *input);
      EXPECT_FALSE(err) << level << ": " << err.Text();
      EXPECT_TRUE(out == a + b) << level;
    }
  }
  // A member with a file name and the tool's empty output.
  ToolRun named = RunTool(
      {"sh", "-c", "d=$(mktemp -d) && printf named > \"$d/n.txt\" && gzip -c \"$d/n.txt\"; rm -rf \"$d\""}, "");
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(Decompress(kGzip, named.out).value, "named");
  // On empty input the tool still writes a complete member with no data.
  ToolRun none = RunTool({"gzip", "-c"}, "");
  ASSERT_EQ(none.status, 0);
  auto [out, err] = Decompress(kGzip, none.out);
  EXPECT_FALSE(err);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace felsward::encoding::gzip
