// Test helpers shared by the codec tests: sample inputs (samples.h), readers and writers that move
// bytes in pieces of chosen sizes, round trips of a codec over every sample, level and
// piece pattern, damage checks, and the reference command-line tools run on temporary
// files.
//
// The helpers keep no state between calls; their readers and writers serve one thread at
// a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "felsward/encoding/encoding.h"
#include "felsward/encoding/encodingtest/samples.h"

namespace felsward::encoding::encodingtest {

// Sizes of successive pieces, cycled.
using Pieces = std::vector<std::size_t>;
inline const Pieces kWhole = {SIZE_MAX};
inline const Pieces kMixed = {1, 3, 4096, 7, 65539, 2, 300};
inline const Pieces kTiny = {1, 2, 1, 3};

// Reads s handing out at most the next piece size per call.
class PieceReader : public base::Reader {
 public:
  PieceReader(std::string_view s, Pieces pieces) : s_(s), pieces_(std::move(pieces)) {}
  base::Result<std::size_t> Read(char* p, std::size_t n) override;

 private:
  std::string_view s_;
  Pieces pieces_;
  std::size_t next_ = 0;
};

// Writes data to w in pieces of the given sizes.
base::Error WriteInPieces(base::StreamWriter& w, std::string_view data, const Pieces& pieces);
// Reads r to its end asking for the given sizes in turn; the end is no error.
base::Result<std::string> ReadInPieces(base::Reader& r, const Pieces& pieces);

// Compresses data with a new encoder of the codec, written in pieces, then Close.
base::Result<std::string> Compress(const Encoding& codec, std::string_view data, EncoderOptions opts = {},
                                   const Pieces& writes = kWhole);
// Decompresses data with a new decoder that gets its input in pieces of `input` and is
// read in pieces of `reads`, to the end of the stream.
base::Result<std::string> Decompress(const Encoding& codec, std::string_view data, const Pieces& reads = kWhole,
                                     const Pieces& input = kWhole);

// Round trips every sample through the codec at every compression level (and with no
// option), written and read in pieces of several patterns. Reports failures with gtest.
void ExpectRoundTrips(const Encoding& codec, std::size_t block);

// Feeds the decoder every proper prefix of `compressed` (at most `probes` of them,
// spread evenly, always including the shortest ones) and expects an error for each
// non-empty one; then every single-byte corruption at `probes` positions, expecting no
// crash and, when `checksummed`, either an error or exactly `original`.
void ExpectRejectsDamage(const Encoding& codec, std::string_view compressed, std::string_view original,
                         bool checksummed, std::size_t probes = 400);

// The output and exit status of a program run on input (through temporary files), or
// status -1 when it could not run or did not end within 60 seconds.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};
ToolRun RunTool(const std::vector<std::string>& argv, std::string_view input);

}  // namespace felsward::encoding::encodingtest
