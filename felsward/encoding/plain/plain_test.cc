/*
 * Tests that the plain codec passes bytes unchanged whatever the options. Flush and Close can
 * repeat, a write after Close fails, and Reset reopens the encoder on a new stream. Null streams
 * read as an immediate EOF and swallow writes.
 */
#include "felsward/encoding/plain/plain.h"

#include <gtest/gtest.h>

#include "felsward/encoding/encodingtest/encodingtest.h"

namespace felsward::encoding::plain {
namespace {

using namespace encodingtest;

TEST(Plain, RoundTrips) { ExpectRoundTrips(Encoding(), 64 * 1024); }

TEST(Plain, BytesPassUnchanged) {
  const std::string data = Random(5000) + TextLike(3000);
  // kBest must be ignored: the output is the input itself.
  auto [packed, err] = Compress(Encoding(), data, {CompressionOption(kBest)}, kMixed);
  ASSERT_FALSE(err);
  EXPECT_TRUE(packed == data);
}

TEST(Plain, CloseAndFlushRepeat) {
  base::StringStreamWriter out;
  auto enc = Encoding().NewEncoder(&out);
  EXPECT_FALSE(base::WriteFull(*enc, "ab"));
  for (int i = 0; i < 3; i++) EXPECT_FALSE(enc->Flush());
  for (int i = 0; i < 3; i++) EXPECT_FALSE(enc->Close());
  EXPECT_FALSE(enc->Flush());
  // Writing after Close gives 0 bytes and ErrClosedPipe.
  auto [n, err] = enc->Write("c", 1);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(err.Is(base::ErrClosedPipe()));
  base::StringStreamWriter other;
  enc->Reset(&other);
  EXPECT_FALSE(base::WriteFull(*enc, "d"));
  // Reset moved later writes to other and left out untouched.
  EXPECT_EQ(out.str(), "ab");
  EXPECT_EQ(other.str(), "d");

  base::StringReader in("xyz");
  auto dec = Encoding().NewDecoder(&in);
  EXPECT_FALSE(dec->Close());
  EXPECT_FALSE(dec->Close());
}

TEST(Plain, MissingStreams) {
  auto dec = Encoding().NewDecoder(nullptr);
  char buf[4];
  auto [n, err] = dec->Read(buf, sizeof buf);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(err == base::ErrEOF());
  auto enc = Encoding().NewEncoder(nullptr);
  // A null writer takes the bytes and discards them.
  EXPECT_FALSE(base::WriteFull(*enc, "gone"));
  EXPECT_FALSE(enc->Close());
}

}  // namespace
}  // namespace felsward::encoding::plain
