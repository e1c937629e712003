// The snappy codec (code 2, "snappy"): snappy framing streams of blocks of at most
// 65536 bytes, compressed and decompressed by libsnappy. Decoders and encoders borrow
// their stream until the next Reset; one task at a time.
//
// Encoding is stateless and safe to share between threads.
#pragma once

#include "felsward/encoding/encoding.h"

namespace felsward::encoding::snappy {

inline constexpr encoding::Code kCode{2};
inline constexpr std::size_t kBlockSize = 65536;

// "snappy: corrupt input": the cause of every error about malformed compressed data.
const base::Error& ErrCorrupt();

class Encoding final : public encoding::Encoding {
 public:
  encoding::Code Code() const override { return kCode; }
  std::string String() const override { return "snappy"; }
  // Options are ignored. Close does nothing.
  std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions opts = {}) const override;
  // Options are ignored. Written bytes are gathered into blocks of kBlockSize bytes,
  // each written as a chunk when full and on Flush; Close flushes.
  std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions opts = {}) const override;
};

// Registers the codec; runs once.
void Init();

}  // namespace felsward::encoding::snappy
