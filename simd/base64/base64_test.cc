/*
 * Tests the base64 codec: known vectors in padded and unpadded form for all three alphabets, the
 * exact error text and bytes written for malformed input, and that the AVX2 kernels and the scalar
 * codec produce the same text, bytes and errors. A scalar-only encoding is made by building it
 * while all cpu feature flags are cleared, so cases can run on both paths; comparisons needing
 * AVX2 are skipped without it. Death tests check the messages that stop the process for
 * unsupported alphabets.
 */
#include "simd/base64/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "simd/cpu/cpu.h"

namespace simd::base64 {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

struct Decoded {
  std::vector<std::uint8_t> bytes;
  std::string err;
};
// Returns the bytes with the error's text, empty on success, so cases compare as plain strings.
Decoded Dec(const Encoding& e, std::string_view text) {
  auto [b, err] = e.DecodeString(text);
  return {b, err.Text()};
}

// The same alphabet built with the features cleared: scalar codec only.
Encoding Scalar(std::string_view alphabet, bool padded) {
  // With all feature sets zero, newEncoding leaves the kernels out; the guard restores the
  // features when the function returns, after the encoding is made.
  cpu::ScopedFeatures none(0, 0, 0);
  Encoding e = NewEncoding(alphabet);
  return padded ? e : e.WithoutPadding();
}

bool HaveAVX2() { return (cpu::X86() & cpu::x86::AVX2) != 0; }

TEST(Base64Test, KnownVectors) {
  const struct {
    std::string in, std, raw;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StdEncoding().EncodeToString(Bytes(c.in)), c.std);
    EXPECT_EQ(RawStdEncoding().EncodeToString(Bytes(c.in)), c.raw);
    EXPECT_EQ(Dec(StdEncoding(), c.std).bytes, Bytes(c.in));
    EXPECT_EQ(Dec(RawStdEncoding(), c.raw).bytes, Bytes(c.in));
  }
  // These bytes split into the 6-bit values 62, 63, 62, 63, so the text shows just the two
  // alphabet-specific characters.
  std::vector<std::uint8_t> high = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(StdEncoding().EncodeToString(high), "+/+/");
  EXPECT_EQ(URLEncoding().EncodeToString(high), "-_-_");
  EXPECT_EQ(NewEncoding(kCommaAlphabet).EncodeToString(high), "+,+,");
  EXPECT_EQ(Dec(URLEncoding(), "-_-_").bytes, high);
  EXPECT_EQ(Dec(NewEncoding(kCommaAlphabet), "+,+,").bytes, high);
}

TEST(Base64Test, DecodeErrors) {
  const struct {
    const Encoding* enc;
    std::string text;
    std::size_t written;
    std::string err;
  } cases[] = {
      {&StdEncoding(), "Zg=", 0, "illegal base64 data at input byte 3"},       // not enough padding
      {&StdEncoding(), "Z===", 0, "illegal base64 data at input byte 1"},      // padding too early
      {&StdEncoding(), "Zg=x", 0, "illegal base64 data at input byte 2"},      // bad second pad
      {&StdEncoding(), "Zg==Zg==", 1, "illegal base64 data at input byte 4"},  // data after padding
      {&StdEncoding(), "Zm9vZ", 3, "illegal base64 data at input byte 4"},     // one dangling character
      {&StdEncoding(), "Zm9v!", 3, "illegal base64 data at input byte 4"},
      {&StdEncoding(), "Zm9v-_", 3, "illegal base64 data at input byte 4"},  // URL characters
      {&URLEncoding(), "Zm9v+/", 3, "illegal base64 data at input byte 4"},
      {&RawStdEncoding(), "Zg==", 0, "illegal base64 data at input byte 2"},
      {&RawStdEncoding(), "Z", 0, "illegal base64 data at input byte 0"},
      {&StdEncoding(), "Zm\r\n9v", 3, ""},  // line ends are skipped
      {&StdEncoding(), "Zg=\n=", 1, ""},
  };
  // Calls Decode directly with DecodedLen room, so the count written before an error is checked
  // along with the message.
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out(c.enc->DecodedLen(c.text.size()));
    auto [n, err] = c.enc->Decode(out.data(), c.text.data(), c.text.size());
    EXPECT_EQ(n, c.written) << c.text;
    EXPECT_EQ(err.Text(), c.err) << c.text;
  }
}

// Offsets reported from inside the vector part count from the start of the input, and
// a URL-safe text holding '/' fails wherever it stands (the kernel must not take it).
TEST(Base64Test, ErrorsInsideVectorBlocks) {
  std::mt19937 rng(3);
  std::string text(64, 'A');
  for (char& c : text) c = kStdAlphabet[rng() % 64];
  for (bool vector : {true, false}) {
    // Each check runs with the kernels where AVX2 exists and again on the scalar codec; the error
    // text must be identical.
    Encoding std = vector ? NewEncoding(kStdAlphabet) : Scalar(kStdAlphabet, true);
    Encoding url = vector ? NewEncoding(kURLAlphabet) : Scalar(kURLAlphabet, true);
    EXPECT_EQ(std.VectorDecode(), vector && HaveAVX2());
    std::string bang = text;
    // With 64 characters the kernel takes only 0-31 (the next step would leave 32, under 45), so
    // the '!' at 50 is found by the scalar codec, whose offset must include the 32 already done.
    bang[50] = '!';
    EXPECT_EQ(Dec(std, bang).err, "illegal base64 data at input byte 50");
    std::string urlText(96, 'A');
    for (char& c : urlText) c = kURLAlphabet[rng() % 64];
    // With 96 characters the kernel tries blocks at 0 and 32: positions 0, 5 and 31 fall in the
    // first, 32 and 50 in the second, and 95 in the scalar tail.
    for (std::size_t pos : {0, 5, 31, 32, 50, 95}) {
      std::string s = urlText;
      s[pos] = '/';
      EXPECT_EQ(Dec(url, s).err, "illegal base64 data at input byte " + std::to_string(pos)) << pos;
    }
    // '_' is value 63 in the URL alphabet, so each group of four gives three 0xFF bytes; the first
    // 32 characters pass the kernel's '_'-to-'/' rewrite.
    std::string under(64, '_');
    auto d = Dec(url, under);
    EXPECT_EQ(d.err, "");
    EXPECT_EQ(d.bytes, std::vector<std::uint8_t>(48, 0xFF));
  }
}

// The kernels and the scalar codec agree on every length up to 300 and on random texts
// with stray characters, for all four encodings and the third alphabet.
TEST(Base64Test, VectorAndScalarAgree) {
  // Without AVX2 both encodings would be the scalar codec and the comparison would test nothing.
  if (!HaveAVX2()) GTEST_SKIP() << "no AVX2: only the scalar codec exists here";
  std::mt19937 rng(11);
  for (std::string_view alpha : {kStdAlphabet, kURLAlphabet, kCommaAlphabet}) {
    for (bool padded : {true, false}) {
      Encoding vec = padded ? NewEncoding(alpha) : NewEncoding(alpha).WithoutPadding();
      Encoding sca = Scalar(alpha, padded);
      ASSERT_TRUE(vec.VectorEncode() && vec.VectorDecode());
      ASSERT_FALSE(sca.VectorEncode() || sca.VectorDecode());
      for (std::size_t n = 0; n <= 300; ++n) {
        std::vector<std::uint8_t> src(n);
        for (auto& b : src) b = static_cast<std::uint8_t>(rng());
        std::string text = vec.EncodeToString(src);
        ASSERT_EQ(text, sca.EncodeToString(src)) << n;
        Decoded a = Dec(vec, text), b = Dec(sca, text);
        ASSERT_EQ(a.err, "");
        ASSERT_EQ(a.bytes, src) << n;
        ASSERT_EQ(b.bytes, src) << n;
      }
      // Padding, line ends, characters outside some alphabets and non-ASCII bytes, placed at up to
      // two random positions.
      const char stray[] = {'!', '=', '\n', '\r', '/', '_', '-', '+', ',', '\0', '\x80', ' '};
      for (int iter = 0; iter < 3000; ++iter) {
        std::string text(rng() % 300, 'A');
        for (char& c : text) c = alpha[rng() % 64];
        for (int k = rng() % 3; k > 0 && !text.empty(); --k) text[rng() % text.size()] = stray[rng() % sizeof stray];
        Decoded a = Dec(vec, text), b = Dec(sca, text);
        // Both the error text and the bytes written before it must match, not just success or
        // failure.
        ASSERT_EQ(a.err, b.err) << text;
        ASSERT_EQ(a.bytes, b.bytes) << text;
      }
    }
  }
}

TEST(Base64Test, EncodeLengthsAroundKernelStart) {
  // 27 bytes use the scalar codec alone, 28 start the kernel; both match the scalar text.
  Encoding sca = Scalar(kStdAlphabet, true);
  // 27 and 28 sit on each side of Encode's n > 27 test; the others end with scalar tails of
  // different lengths after one or more kernel steps.
  for (std::size_t n : {27, 28, 51, 52, 100}) {
    std::vector<std::uint8_t> src(n);
    for (std::size_t i = 0; i < n; ++i) src[i] = static_cast<std::uint8_t>(i * 37 + 1);
    // Eight '#' bytes after the encoded length reveal any store past it.
    std::string text(StdEncoding().EncodedLen(n) + 8, '#');
    StdEncoding().Encode(text.data(), src.data(), n);
    EXPECT_EQ(text.substr(0, text.size() - 8), sca.EncodeToString(src)) << n;
    EXPECT_EQ(text.substr(text.size() - 8), "########") << "wrote past the encoded length, n=" << n;
  }
}

// NewEncoding checks the length first, then the three alphabets; the newline message is reachable
// only through newEncoding, since no supported alphabet holds a line end.
TEST(Base64DeathTest, UnsupportedAlphabetsStop) {
  EXPECT_EXIT(NewEncoding("ABC"), testing::ExitedWithCode(2), "encoding alphabet is not 64-bytes long");
  std::string odd(kStdAlphabet);
  // Swapping two characters keeps the length at 64, so the alphabet check is the one that fires.
  std::swap(odd[0], odd[1]);
  EXPECT_EXIT(NewEncoding(odd), testing::ExitedWithCode(2), "non-standard encoding alphabets are not supported");
  std::string nl(kStdAlphabet);
  nl[5] = '\n';
  EXPECT_EXIT(newEncoding(nl), testing::ExitedWithCode(2), "encoding alphabet contains newline character");
}

}  // namespace
}  // namespace simd::base64
