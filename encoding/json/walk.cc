#include "encoding/json/walk.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/hex.h"
#include "encoding/json/json.h"
#include "simd/utf8/utf8.h"

namespace encoding::json {
namespace {

// Bits of the first 16 bytes at p that a string scan stops at: '"', '\\', control bytes,
// and, unless high bytes have been seen already, bytes of 0x80 and up.
#if defined(__SSE2__)
unsigned StopBits(const char* p, bool seenHigh) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i stop = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
      _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
  unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(stop));
  if (!seenHigh) bits |= static_cast<unsigned>(_mm_movemask_epi8(v));
  return bits;
}
#endif

struct StringScan {
  std::size_t end = 0;  // after the closing quote; 0 when the token is malformed
  bool escaped = false, high = false;
};

// The string token that starts with the '"' at in[at].
StringScan ScanString(std::string_view in, std::size_t at) {
  StringScan s;
  std::size_t i = at + 1;
  const std::size_t n = in.size();
  while (i < n) {
#if defined(__SSE2__)
    if (n - i >= 16) {
      const unsigned bits = StopBits(in.data() + i, s.high);
      if (bits == 0) {
        i += 16;
        continue;
      }
      i += static_cast<std::size_t>(__builtin_ctz(bits));
    }
#endif
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == '"') {
      s.end = i + 1;
      return s;
    }
    if (c < 0x20) return StringScan{};
    if (c >= 0x80) {
      s.high = true;
      ++i;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    s.escaped = true;
    if (i + 1 >= n) return StringScan{};
    const char e = in[i + 1];
    if (e == 'u') {
      if (n - i < 6) return StringScan{};
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        if (base::hex::DigitValue(static_cast<unsigned char>(in[k])) < 0) return StringScan{};
      }
      i += 6;
    } else if (std::strchr("\"\\/bfnrt", e) != nullptr && e != '\0') {
      i += 2;
    } else {
      return StringScan{};
    }
  }
  return StringScan{};
}

}  // namespace

bool Walker::RawStringSlow(std::string_view* token) {
  if (pos_ >= in_.size() || in_[pos_] != '"') return false;
  StringScan s = ScanString(in_, pos_);
  if (s.end == 0) return false;
  *token = in_.substr(pos_, s.end - pos_);
  pos_ = s.end;
  return true;
}

bool Walker::StringSlow(std::string_view* out, std::string* scratch) {
  if (pos_ >= in_.size() || in_[pos_] != '"') return false;
  StringScan s = ScanString(in_, pos_);
  if (s.end == 0) return false;
  const std::string_view token = in_.substr(pos_, s.end - pos_);
  const std::string_view content = token.substr(1, token.size() - 2);
  if (!s.escaped && (!s.high || simd::utf8::Valid(content))) {
    *out = content;
  } else {
    // Escapes and invalid UTF-8 are the codec's to decode.
    scratch->clear();
    if (Unmarshal(token, scratch)) return false;
    *out = *scratch;
  }
  pos_ = s.end;
  return true;
}

}  // namespace encoding::json
