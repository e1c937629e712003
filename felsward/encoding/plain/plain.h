// The plain codec (code 0, "plain"): bytes pass through unchanged. Its decoder and
// encoder borrow their stream until the next Reset; one task at a time.
//
// Encoding is stateless and safe to share between threads.
#pragma once

#include "felsward/encoding/encoding.h"

namespace felsward::encoding::plain {

inline constexpr encoding::Code kCode{0};

class Encoding final : public encoding::Encoding {
 public:
  encoding::Code Code() const override { return kCode; }
  std::string String() const override { return "plain"; }
  // Options are ignored.
  std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions opts = {}) const override;
  std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions opts = {}) const override;
};

// Registers the codec; runs once.
void Init();

}  // namespace felsward::encoding::plain
