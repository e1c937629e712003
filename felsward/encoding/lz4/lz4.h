// The lz4 codec (code 5, "lz4"): LZ4 frames on liblz4. The decoder reads frames one
// after another (skippable frames skipped) until the input ends; the encoder writes one
// frame of independent 256 KiB blocks at the fast level, with a content checksum. A
// decoder or encoder borrows its stream until the next Reset and serves one task at a
// time.
//
// Encoding is stateless and safe to share between threads; each decoder and encoder it
// makes serves one thread at a time.
#pragma once

#include <memory>

#include "felsward/encoding/adapter.h"
#include "felsward/encoding/encoding.h"

namespace felsward::encoding::lz4 {

inline constexpr encoding::Code kCode{5};

// What decoder options configure. liblz4 decodes on the caller's thread, so the
// concurrency is kept and has no effect.
struct decoderConfig final : ConcurrencyConfig {};

class Encoding final : public encoding::Encoding {
 public:
  encoding::Code Code() const override { return kCode; }
  std::string String() const override { return "lz4"; }
  // Honours the concurrency (decoderConfig). A null r reads as an empty stream.
  std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions opts = {}) const override;
  // Options are accepted and ignored.
  std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions opts = {}) const override;
};

// Registers the codec; runs once.
void Init();

}  // namespace felsward::encoding::lz4
