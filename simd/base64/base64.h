// Base64 with AVX2 kernels in front of a scalar codec: the kernels convert the bulk of
// the data, the scalar codec the rest, and the result is always the scalar codec's.
//
//   const auto& enc = simd::base64::StdEncoding();
//   std::string text(enc.EncodedLen(n), '\0');
//   enc.Encode(text.data(), bytes, n);
//   auto [written, err] = enc.Decode(out, text.data(), text.size());  // out holds DecodedLen
//
// An Encoding is immutable once made and may be shared between threads; the four standard
// ones are made at start-up, or on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace simd::base64 {

inline constexpr std::string_view kStdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view kURLAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
inline constexpr std::string_view kCommaAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

// "illegal base64 data at input byte N"; Offset counts from the start of the input.
class CorruptInputError : public base::ErrorBase {
 public:
  explicit CorruptInputError(std::int64_t offset) : Offset(offset) {}
  std::string Message() const override;
  std::int64_t Offset;
};

class Encoding {
 public:
  // Encoded length of n bytes: (n + 2) / 3 * 4 with padding, (n * 8 + 5) / 6 without.
  std::size_t EncodedLen(std::size_t n) const { return padded_ ? (n + 2) / 3 * 4 : (n * 8 + 5) / 6; }
  // Room that decoding n characters needs: n / 4 * 3 with padding, n * 6 / 8 without.
  std::size_t DecodedLen(std::size_t n) const { return padded_ ? n / 4 * 3 : n * 6 / 8; }

  // Writes EncodedLen(n) characters to dst.
  void Encode(char* dst, const std::uint8_t* src, std::size_t n) const;
  // Decodes into dst (DecodedLen(n) bytes of room); the count written, and the first
  // error. Line feeds and carriage returns are skipped; everything else outside the
  // alphabet (and padding where it does not belong) is an error.
  base::Result<std::size_t> Decode(std::uint8_t* dst, const char* src, std::size_t n) const;

  std::string EncodeToString(std::span<const std::uint8_t> src) const;
  base::Result<std::vector<std::uint8_t>> DecodeString(std::string_view src) const;

  // This encoding without padding ('=' neither written nor accepted), tables shared.
  Encoding WithoutPadding() const;

  bool padded() const { return padded_; }
  bool VectorEncode() const { return enc_ != nullptr; }
  bool VectorDecode() const { return dec_ != nullptr; }

  using EncodeKernel = std::size_t (*)(char* dst, const std::uint8_t* src, std::size_t n, const std::int8_t* lut);
  using DecodeKernel = std::size_t (*)(std::uint8_t* dst, const char* src, std::size_t n, const std::int8_t* lut);

 private:
  friend Encoding newEncoding(std::string_view alphabet);
  friend void enableDecodeAVX2(Encoding& e, std::string_view alphabet);

  void EncodeScalar(char* dst, const std::uint8_t* src, std::size_t n) const;
  base::Result<std::size_t> DecodeScalar(std::uint8_t* dst, const char* src, std::size_t n, std::size_t offset) const;

  EncodeKernel enc_ = nullptr;
  std::int8_t enclut_[32] = {};
  DecodeKernel dec_ = nullptr;
  std::int8_t declut_[48] = {};
  char alphabet_[64] = {};
  std::uint8_t decodeMap_[256] = {};
  bool padded_ = true;
};

// An encoding for one of the three supported alphabets; any other alphabet stops the
// process ("encoding alphabet is not 64-bytes long", "non-standard encoding alphabets
// are not supported").
Encoding NewEncoding(std::string_view alphabet);
// Builds it (the kernels only when the processor has AVX2).
Encoding newEncoding(std::string_view alphabet);
void enableDecodeAVX2(Encoding& e, std::string_view alphabet);

// The four encodings made at start-up (built on first use if Init has not run).
const Encoding& StdEncoding();
const Encoding& URLEncoding();
const Encoding& RawStdEncoding();
const Encoding& RawURLEncoding();

void Init();

}  // namespace simd::base64
