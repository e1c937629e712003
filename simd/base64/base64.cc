/*
 * Base64 encoding and decoding over a 64-character alphabet: newEncoding builds a decode map and,
 * when the processor reports AVX2, lookup tables and two vector kernels. Encode and Decode let a
 * kernel take whole blocks from the front (24 bytes to 32 characters, 32 characters to 24 bytes),
 * stopping before anything it cannot handle, then pass the rest to the scalar codec together with
 * the kernel's count, so written counts and error offsets cover the whole input. The four standard
 * encodings are function-local statics that Init builds once.
 */
#include "simd/base64/base64.h"

#include <fmt/format.h>

#include <cstring>

#include "base/attributes.h"
#include "base/log.h"
#include "base/startup.h"
#include "simd/cpu/cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace simd::base64 {

std::string CorruptInputError::Message() const { return fmt::format("illegal base64 data at input byte {}", Offset); }

namespace {

// Marks bytes outside the alphabet in decodeMap_; every real entry is an index below 64, so one
// mask on four lookups separates them.
constexpr std::uint8_t kInvalid = 0xFF;

base::Error Corrupt(std::size_t offset) { return base::Make<CorruptInputError>(static_cast<std::int64_t>(offset)); }

#if defined(__x86_64__)
// 24 input bytes, arranged 12 per lane at lane offsets 4 and 0, become 32 six-bit
// values (the Muła-Lemire reshuffle), then characters through the offset table.
TV_AVX2_INLINE __m256i EncodeBlock(__m256i in, __m256i lut) {
  in = _mm256_shuffle_epi8(in, _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1,  //
                                               14, 15, 13, 14, 11, 12, 10, 11, 8, 9, 7, 8, 5, 6, 4, 5));
  // Two multiplies split each 3-byte group into four 6-bit fields, one per byte: mulhi moves one
  // pair of fields right, mullo the other pair left, and the masks keep only the bits each pair
  // needs.
  __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00));
  __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
  __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0));
  __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
  __m256i v = _mm256_or_si256(t1, t3);
  // Table index: 0 for values up to 25, 1 for 26..51, value - 50 for 52..63.
  __m256i idx = _mm256_subs_epu8(v, _mm256_set1_epi8(51));
  // cmpgt gives -1 above 25, so subtracting it adds 1: value 10 gives index 0, 30 gives 1, and 62
  // gives 11 + 1 = 12, which is enclut_[2 + 10], the entry for value 62.
  idx = _mm256_sub_epi8(idx, _mm256_cmpgt_epi8(v, _mm256_set1_epi8(25)));
  // Each table entry is a character minus the first value it serves, so adding it to v yields the
  // character.
  return _mm256_add_epi8(v, _mm256_shuffle_epi8(lut, idx));
}

TV_AVX2 std::size_t EncodeAVX2(char* dst, const std::uint8_t* src, std::size_t n, const std::int8_t* table) {
  // Only the low 16 bytes of enclut_ are used, repeated in both lanes, because the byte shuffle
  // looks up within a lane.
  __m256i lut = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
  // The first step reads only the first 28 bytes (seven 32-bit words).
  __m256i in = _mm256_maskload_epi32(reinterpret_cast<const int*>(src),
                                     _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0));
  in = _mm256_permutevar8x32_epi32(in, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
  // This first step reads from src itself, never src - 4, which is why Encode calls the kernel
  // only when n > 27 (28 bytes).
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), EncodeBlock(in, lut));
  // From here on i is at least 24 and n at least 28, so n - i cannot wrap; a step's load ends at
  // src + i + 28, inside the input.
  std::size_t i = 24;
  dst += 32;
  // Later steps read the 32 bytes that start 4 before their group.
  while (n - i >= 32) {
    in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i - 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), EncodeBlock(in, lut));
    i += 24;
    dst += 32;
  }
  // Always a multiple of 24 bytes, so the scalar codec resumes at exactly i / 3 * 4 characters.
  return i;
}

// 32 characters to 24 bytes; false (nothing written) when a character is outside the
// alphabet. The shift and validity tables come from declut.
template <bool kURL>
TV_AVX2_INLINE bool DecodeBlock(std::uint8_t* dst, const char* src, __m256i shift, __m256i valid) {
  __m256i str = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  if constexpr (kURL) {
    // '/' is not in this alphabet: the scalar codec reports it. '_' then reads as '/'.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(str, _mm256_set1_epi8('/')))) return false;
    // The '/' test must come before this rewrite; afterwards a real '/' could not be told from
    // '_'.
    __m256i under = _mm256_cmpeq_epi8(str, _mm256_set1_epi8('_'));
    str = _mm256_blendv_epi8(str, _mm256_set1_epi8('/'), under);
  }
  const __m256i hiBits = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i mask2F = _mm256_set1_epi8(0x2F);
  __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(str, 4), mask2F);
  __m256i loNibbles = _mm256_and_si256(str, mask2F);
  __m256i hi = _mm256_shuffle_epi8(hiBits, hiNibbles);
  __m256i lo = _mm256_shuffle_epi8(valid, loNibbles);
  // A byte whose high-nibble and low-nibble lookups share a set bit is outside the alphabet; the
  // block then writes nothing and the caller stops.
  if (!_mm256_testz_si256(lo, hi)) return false;
  __m256i eq2F = _mm256_cmpeq_epi8(str, mask2F);
  // The amount added to each character is chosen by its high nibble; a byte equal to 0x2F has
  // cmpeq -1 and high nibble 2, so it takes entry 1, which enableDecodeAVX2 sets to 63 - c63.
  __m256i roll = _mm256_shuffle_epi8(shift, _mm256_add_epi8(eq2F, hiNibbles));
  str = _mm256_add_epi8(str, roll);
  // Four 6-bit values to three bytes, per 32-bit word, then the 12 bytes of each lane
  // packed together.
  __m256i merged = _mm256_maddubs_epi16(str, _mm256_set1_epi32(0x01400140));
  __m256i out = _mm256_madd_epi16(merged, _mm256_set1_epi32(0x00011000));
  // Takes bytes 2, 1, 0 of each 32-bit word, putting the three decoded bytes in output order; -1
  // zeroes the last four bytes of each lane.
  out = _mm256_shuffle_epi8(out, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                                  2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  // Joins lane 0's words 0-2 with lane 1's words 4-6 into 24 contiguous bytes; the last two words
  // are filler.
  out = _mm256_permutevar8x32_epi32(out, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  // 32 bytes stored: the last 8 are overwritten by the next step or lie within the
  // decoded length (the caller leaves at least 45 characters per step).
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
  return true;
}

template <bool kURL>
TV_AVX2 std::size_t DecodeAVX2(std::uint8_t* dst, const char* src, std::size_t n, const std::int8_t* table) {
  // The first 16 table bytes are the shift amounts, the next 16 the validity classes, each
  // repeated in both lanes.
  __m256i shift = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
  __m256i valid = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16)));
  std::size_t i = 0;
  // With dst holding DecodedLen(n), 45 characters left means at least 33 bytes of room from here
  // (45 / 4 * 3 padded, 45 * 6 / 8 unpadded), enough for the 32-byte store.
  while (n - i >= 45) {
    // On a rejected block the loop stops with the characters done so far; the scalar codec then
    // rereads that block and reports the exact offset.
    if (!DecodeBlock<kURL>(dst, src + i, shift, valid)) break;
    i += 32;
    dst += 24;
  }
  return i;
}
#endif

}  // namespace

// Accepts any 64-character alphabet without line ends; only NewEncoding limits it to the three
// supported ones.
Encoding newEncoding(std::string_view alphabet) {
  if (alphabet.size() != 64) base::Fatal("encoding alphabet is not 64-bytes long");
  for (char c : alphabet) {
    // Line ends must stay out of the map: DecodeScalar treats a character as a line end only after
    // the map rejects it.
    if (c == '\n' || c == '\r') base::Fatal("encoding alphabet contains newline character");
  }
  Encoding e;
  std::memcpy(e.alphabet_, alphabet.data(), 64);
  std::memset(e.decodeMap_, kInvalid, sizeof e.decodeMap_);
  // A character repeated in the alphabet maps to its last index.
  for (int i = 0; i < 64; ++i) e.decodeMap_[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
#if defined(__x86_64__)
  // Kernels are installed only when cpu::X86() reports AVX2 while the encoding is made; otherwise
  // enc_ and dec_ stay null and Encode and Decode use the scalar codec alone.
  if (cpu::X86() & cpu::x86::AVX2) {
    e.enclut_[0] = static_cast<std::int8_t>(alphabet[0]);
    // Index 0 serves values 0-25, index 1 values 26-51, indices 2-13 one value each from 52 to 63;
    // this relies on the first 52 characters running contiguously, as in the three supported
    // alphabets, so value 30 becomes 30 + ('a' - 26) = 'e'.
    e.enclut_[1] = static_cast<std::int8_t>(alphabet[26] - 26);
    for (int j = 0; j < 12; ++j) e.enclut_[2 + j] = static_cast<std::int8_t>(alphabet[52 + j] - (52 + j));
    e.enc_ = EncodeAVX2;
    enableDecodeAVX2(e, alphabet);
  }
#endif
  return e;
}

void enableDecodeAVX2(Encoding& e, std::string_view alphabet) {
  auto c62 = static_cast<unsigned char>(alphabet[62]);
  auto c63 = static_cast<unsigned char>(alphabet[63]);
  // The URL kernel rewrites '_' as '/' before its lookups, so the tables are built for '/'.
  if (c63 == '_') c63 = '/';
  std::uint8_t valid[16] = {0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                            0x11, 0x11, 0x13, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B};
  // The entries at the low nibbles of the last two alphabet characters are replaced, so these rows
  // follow the alphabet.
  valid[c62 & 0x0F] = 0x1A;
  valid[c63 & 0x0F] = 0x1A;
  // Entries 1 and 2 are derived so that c63 plus its entry is 63 and c62 plus its entry is 62; in
  // the standard alphabet '+' (0x2B) gets 62 - 0x2B and becomes 62.
  std::uint8_t shift[16] = {
      0x00, static_cast<std::uint8_t>(63 - c63), static_cast<std::uint8_t>(62 - c62), 0x04, 0xBF, 0xBF, 0xB9, 0xB9};
  // declut_ holds 48 bytes; only the first 32 are filled (shift, then validity) and the rest stay
  // zero.
  std::memset(e.declut_, 0, sizeof e.declut_);
  std::memcpy(e.declut_, shift, 16);
  std::memcpy(e.declut_ + 16, valid, 16);
#if defined(__x86_64__)
  // Decided by the alphabet's own last character, not by c63 after its rewrite.
  e.dec_ = alphabet[63] == '_' ? DecodeAVX2<true> : DecodeAVX2<false>;
#else
  e.dec_ = nullptr;
#endif
}

Encoding NewEncoding(std::string_view alphabet) {
  if (alphabet.size() != 64) base::Fatal("encoding alphabet is not 64-bytes long");
  // Exact comparison: any reordering of a supported alphabet also stops the process.
  if (alphabet != kStdAlphabet && alphabet != kURLAlphabet && alphabet != kCommaAlphabet) {
    base::Fatal("non-standard encoding alphabets are not supported");
  }
  return newEncoding(alphabet);
}

Encoding Encoding::WithoutPadding() const {
  Encoding e = *this;
  // Only padded_ changes; kernels and tables are copied unchanged.
  e.padded_ = false;
  return e;
}

void Encoding::EncodeScalar(char* dst, const std::uint8_t* src, std::size_t n) const {
  const char* a = alphabet_;
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = std::uint32_t{src[i]} << 16 | std::uint32_t{src[i + 1]} << 8 | src[i + 2];
    dst[0] = a[v >> 18 & 0x3F];
    dst[1] = a[v >> 12 & 0x3F];
    dst[2] = a[v >> 6 & 0x3F];
    dst[3] = a[v & 0x3F];
    dst += 4;
  }
  // One or two bytes left give two or three characters, completed to four with '=' only when
  // padded_.
  std::size_t left = n - i;
  if (left == 0) return;
  // For "f" (0x66) v is 0x660000: v >> 18 is 25, giving 'Z', and v >> 12 & 0x3F is 32, giving 'g';
  // then "==" when padded.
  std::uint32_t v = std::uint32_t{src[i]} << 16;
  if (left == 2) v |= std::uint32_t{src[i + 1]} << 8;
  dst[0] = a[v >> 18 & 0x3F];
  dst[1] = a[v >> 12 & 0x3F];
  if (left == 2) {
    dst[2] = a[v >> 6 & 0x3F];
    if (padded_) dst[3] = '=';
  } else if (padded_) {
    dst[2] = '=';
    dst[3] = '=';
  }
}

void Encoding::Encode(char* dst, const std::uint8_t* src, std::size_t n) const {
  std::size_t done = 0;
  // The kernel's first load reads 28 bytes, hence n > 27; it returns a multiple of 24, so done / 3
  // * 4 characters are already written and the scalar codec continues there.
  if (n > 27 && enc_) done = enc_(dst, src, n, enclut_);
  EncodeScalar(dst + done / 3 * 4, src + done, n - done);
}

base::Result<std::size_t> Encoding::DecodeScalar(std::uint8_t* dst, const char* src, std::size_t len,
                                                 std::size_t offset) const {
  auto in = reinterpret_cast<const unsigned char*>(src);
  const std::uint8_t* map = decodeMap_;
  std::size_t si = 0, n = 0;
  // Line ends are skipped only here, after padding, and inside a quantum by retrying the slot.
  auto skipNewlines = [&] {
    while (si < len && (in[si] == '\n' || in[si] == '\r')) ++si;
  };
  while (si < len) {
    // Whole groups of four alphabet characters.
    if (len - si >= 4) {
      std::uint32_t a = map[in[si]], b = map[in[si + 1]], c = map[in[si + 2]], d = map[in[si + 3]];
      if (((a | b | c | d) & 0xC0) == 0) {  // kInvalid has the top bits set
        std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
        dst[n] = static_cast<std::uint8_t>(v >> 16);
        dst[n + 1] = static_cast<std::uint8_t>(v >> 8);
        dst[n + 2] = static_cast<std::uint8_t>(v);
        n += 3;
        si += 4;
        continue;
      }
    }
    // One quantum with newlines, padding and the end of input.
    std::uint8_t q[4] = {};
    // dlen counts the characters that fill the quantum; it yields dlen - 1 bytes.
    int dlen = 4;
    base::Error err;
    for (int j = 0; j < 4; ++j) {
      // Input ends inside a quantum: at its start decoding is done; after one character, or after
      // two or three when padding is required, it is reported at the quantum's first character, so
      // raw "Z" fails at 0.
      if (si == len) {
        if (j == 0) return {n, {}};
        if (j == 1 || padded_) return {n, Corrupt(offset + si - j)};
        dlen = j;
        break;
      }
      unsigned char ch = in[si++];
      std::uint8_t v = map[ch];
      if (v != kInvalid) {
        q[j] = v;
        continue;
      }
      if (ch == '\n' || ch == '\r') {
        // A line end fills no slot: --j then continue retries the same slot with the next
        // character.
        --j;
        continue;
      }
      if (!padded_ || ch != '=') return {n, Corrupt(offset + si - 1)};
      // "Z===" fails here at offset 1.
      if (j < 2) return {n, Corrupt(offset + si - 1)};  // padding too early
      // After two characters a second '=' must follow, possibly after line ends: "Zg=" fails at 3
      // (end of input), "Zg=x" at 2, and "Zg=\n=" decodes to one byte.
      if (j == 2) {
        // "==" is expected; the first '=' is consumed.
        skipNewlines();
        if (si == len) return {n, Corrupt(offset + len)};
        if (in[si] != '=') return {n, Corrupt(offset + si - 1)};
        ++si;
      }
      skipNewlines();
      // The quantum's bytes are still written before this error returns, so "Zg==Zg==" writes 1
      // byte and reports offset 4.
      if (si < len) err = Corrupt(offset + si);  // trailing garbage
      dlen = j;
      break;
    }
    // Slots never filled keep the zero from q's initialiser.
    std::uint32_t v = std::uint32_t{q[0]} << 18 | std::uint32_t{q[1]} << 12 | std::uint32_t{q[2]} << 6 | q[3];
    dst[n] = static_cast<std::uint8_t>(v >> 16);
    if (dlen >= 3) dst[n + 1] = static_cast<std::uint8_t>(v >> 8);
    if (dlen == 4) dst[n + 2] = static_cast<std::uint8_t>(v);
    // "Zm8=" has dlen 3 and gives 2 bytes; a full quantum gives 3.
    n += dlen - 1;
    if (err) return {n, err};
  }
  return {n, {}};
}

base::Result<std::size_t> Encoding::Decode(std::uint8_t* dst, const char* src, std::size_t n) const {
  std::size_t done = 0;
  // The kernel needs 45 characters per step; it returns a multiple of 32, so done / 4 * 3 bytes
  // are already in dst, and done goes to the scalar codec as the offset for its errors.
  if (n >= 45 && dec_) done = dec_(dst, src, n, declut_);
  auto r = DecodeScalar(dst + done / 4 * 3, src + done, n - done, done);
  // The count covers both parts, also when the scalar part failed.
  r.value += done / 4 * 3;
  return r;
}

std::string Encoding::EncodeToString(std::span<const std::uint8_t> src) const {
  // Encode writes exactly EncodedLen characters, so the string needs no trimming.
  std::string out(EncodedLen(src.size()), '\0');
  Encode(out.data(), src.data(), src.size());
  return out;
}

base::Result<std::vector<std::uint8_t>> Encoding::DecodeString(std::string_view src) const {
  std::vector<std::uint8_t> out(DecodedLen(src.size()));
  auto [n, err] = Decode(out.data(), src.data(), src.size());
  // Trimmed to the bytes actually written; on error these are the bytes decoded before it.
  out.resize(n);
  return {std::move(out), std::move(err)};
}

const Encoding& StdEncoding() {
  // A function-local static is built once, on first call, with initialisation synchronised by the
  // language.
  static const Encoding e = NewEncoding(kStdAlphabet);
  return e;
}
const Encoding& URLEncoding() {
  static const Encoding e = NewEncoding(kURLAlphabet);
  return e;
}
const Encoding& RawStdEncoding() {
  // Copies the padded encoding, so StdEncoding is built first.
  static const Encoding e = StdEncoding().WithoutPadding();
  return e;
}
const Encoding& RawURLEncoding() {
  static const Encoding e = URLEncoding().WithoutPadding();
  return e;
}

void Init() {
  // Builds all four encodings once during start-up, after base and cpu start-up, so later calls
  // find them made.
  BASE_STARTUP_ONCE({
    base::Init();
    cpu::Init();
    StdEncoding();
    URLEncoding();
    RawStdEncoding();
    RawURLEncoding();
  });
}

}  // namespace simd::base64
