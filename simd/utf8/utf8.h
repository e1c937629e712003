// UTF-8 validation with vector help: AVX2 blocks when the processor has it, the scalar
// decoder otherwise; both give the same answers as base::utf8::Valid.
#pragma once

#include <string_view>

namespace simd::utf8 {

// Whether s is valid UTF-8: no overlong forms, surrogates, code points beyond U+10FFFF
// or truncated sequences (true for the empty text).
bool Valid(std::string_view s);

// The portable path, also used for short texts.
bool ValidScalar(std::string_view s);

}  // namespace simd::utf8
