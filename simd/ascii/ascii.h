// ASCII checks with vector help: AVX2 blocks when the processor has it, 8-byte words
// otherwise; both give the same answers.
#pragma once

#include <string_view>

namespace simd::ascii {

// Whether every byte is below 0x80 (true for the empty text).
bool ValidString(std::string_view s);
// Whether every byte lies in 0x20..0x7E (true for the empty text).
bool ValidPrintString(std::string_view s);

// The portable paths, also used for texts under 16 bytes.
bool ValidStringScalar(std::string_view s);
bool ValidPrintStringScalar(std::string_view s);

}  // namespace simd::ascii
