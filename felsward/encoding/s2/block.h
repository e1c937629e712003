// S2 blocks: the compressed form of one chunk of a stream. A block is the varint of its
// decoded length followed by elements, each a literal (bytes copied from the block) or
// a copy of earlier output at an offset:
//
//   tag & 3 == 0  literal: length - 1 in tag >> 2 below 60; 60 to 63 say that the
//                 length - 1 follows in 1 to 4 little-endian bytes
//   tag & 3 == 1  copy, 11-bit offset: length 4 + (tag >> 2 & 7), offset
//                 (tag >> 5) << 8 | next byte. Offset 0 makes it a repeat: a copy at
//                 the previous copy's offset, of length code + 4 for codes 0 to 4, and
//                 for codes 5, 6 and 7 of 8 + the next byte, 260 + the next 2 bytes, or
//                 65540 + the next 3 bytes (little-endian)
//   tag & 3 == 2  copy: length 1 + (tag >> 2), offset in the next 2 bytes
//   tag & 3 == 3  copy: length 1 + (tag >> 2), offset in the next 4 bytes
//
// A block without repeats is also a block of the older format without them, so blocks
// of that format decode here unchanged.
//
// The decoder never reads or writes outside the buffers it is given, whatever the
// input; a malformed block is an error that says what is wrong. Stateless functions,
// safe for use from any number of tasks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace felsward::encoding::s2 {

// The largest block of the stream format: 4 MiB.
inline constexpr std::size_t kMaxBlockSize = std::size_t{4} << 20;

// The block encoder's levels: each is slower than the one before and compresses better.
enum class Level { kDefault, kBetter, kBest };

// "s2: corrupt input": the cause of every error about malformed compressed data.
const base::Error& ErrCorrupt();

// The largest encoded size of a block of n bytes.
constexpr std::size_t MaxEncodedLen(std::size_t n) { return 32 + n + n / 6; }

// Encodes src as one block into dst, which has room for MaxEncodedLen(src.size())
// bytes; returns the block's length. src holds at most kMaxBlockSize bytes.
std::size_t EncodeBlock(char* dst, std::string_view src, Level level = Level::kDefault);

// The decoded length that a block announces, and the length of that announcement.
struct BlockHeader {
  std::size_t decodedLen = 0;
  std::size_t headerLen = 0;
};
base::Result<BlockHeader> ReadBlockHeader(std::string_view block);

// Decodes block into dst[0, n), where n is the block's decoded length; an error when the
// block is malformed or does not decode to exactly n bytes.
base::Error DecodeBlock(std::string_view block, char* dst, std::size_t n);

}  // namespace felsward::encoding::s2
