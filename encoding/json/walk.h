// A strict forward reader of JSON text, for fast paths that decode one expected shape
// of value without building a tree. Each step reads one expected piece and says
// whether it found it; on anything else (another kind of value, text that is no valid
// JSON) it returns false, and the caller then decodes the whole text with the codec
// instead, which gives the codec's own results and errors.
//
//   Walker w(text);
//   if (!w.Take('{')) return slowPath();
//   for (int more = w.Next('}', true); more > 0; more = w.Next('}', false)) {
//     std::string_view key;
//     if (!w.String(&key, &scratch) || !w.Take(':')) return slowPath();
//     ...
//   }
//
// Strings read as the codec decodes them: escapes resolved, invalid UTF-8 replaced.
//
// A Walker is a plain value over borrowed text, for one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/attributes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace encoding::json {

// The steps are made to be inlined into the loops that call them, one per value read.
class Walker {
 public:
  explicit Walker(std::string_view text) : in_(text) {}

  // White space, then c: consumed, true. Otherwise false, nothing consumed.
  TV_ALWAYS_INLINE bool Take(char c) {
    SkipSpace();
    if (pos_ >= in_.size() || in_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // White space, then the word ("null", "true", "false"): consumed, true.
  TV_ALWAYS_INLINE bool TakeWord(std::string_view word) {
    SkipSpace();
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // After a container's opening bracket (first) or after one of its elements: 1 when an
  // element follows (its ',' consumed when not first), 0 when the container ends (close
  // consumed), -1 for anything else.
  TV_ALWAYS_INLINE int Next(char close, bool first) {
    if (Take(close)) return 0;
    if (first) return pos_ < in_.size() ? 1 : -1;
    return Take(',') ? 1 : -1;
  }
  // White space, then a well-formed string token: *token is its text, quotes and escapes
  // as they are.
  TV_ALWAYS_INLINE bool RawString(std::string_view* token) {
    SkipSpace();
    if (const std::size_t end = PlainStringEnd()) {
      *token = std::string_view(in_.data() + pos_, end - pos_);
      pos_ = end;
      return true;
    }
    return RawStringSlow(token);
  }
  // White space, then a string, decoded: *out views its content in the text when that is
  // its own decoded form, or else holds the decoding, made in *scratch.
  TV_ALWAYS_INLINE bool String(std::string_view* out, std::string* scratch) {
    SkipSpace();
    if (const std::size_t end = PlainStringEnd()) {
      *out = std::string_view(in_.data() + pos_ + 1, end - pos_ - 2);
      pos_ = end;
      return true;
    }
    return StringSlow(out, scratch);
  }
  // Only white space is left.
  bool AtEnd() {
    SkipSpace();
    return pos_ == in_.size();
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  TV_ALWAYS_INLINE void SkipSpace() {
    // Replies are mostly compact: one test decides.
    if (pos_ < in_.size() && static_cast<unsigned char>(in_[pos_]) > ' ') return;
    while (pos_ < in_.size() && IsSpace(in_[pos_])) ++pos_;
  }
  // Where the string token at pos_ ends when its content is plain (no escape, control or
  // byte of 0x80 and up) and its closing quote is found 16 bytes at a time within the
  // text; 0 otherwise, for the full scan to decide. Most strings of a reply are such.
  TV_ALWAYS_INLINE std::size_t PlainStringEnd() const {
#if defined(__SSE2__)
    if (pos_ >= in_.size() || in_[pos_] != '"') return 0;
    const char* p = in_.data();
    for (std::size_t i = pos_ + 1; in_.size() - i >= 16; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i stop = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
          _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
      if (const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stop, v)))) {
        i += static_cast<std::size_t>(__builtin_ctz(bits));
        return p[i] == '"' ? i + 1 : 0;
      }
    }
#endif
    return 0;
  }
  bool RawStringSlow(std::string_view* token);
  bool StringSlow(std::string_view* out, std::string* scratch);

  std::string_view in_;
  std::size_t pos_ = 0;
};

}  // namespace encoding::json
