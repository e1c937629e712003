// The storage library's codecs, registered together at start-up: plain 0, gzip 1,
// snappy 2, zstd 3, s2 4, lz4 5.
#pragma once

namespace felsward::encoding::codecs {

// Registers every codec; runs once. Part of felsward::Init().
void Init();

}  // namespace felsward::encoding::codecs
