// The gzip codec (code 1, "gzip"): gzip streams (RFC 1952) on zlib. The decoder reads
// every member of a multi-member stream; bytes after a member that do not start another
// one are an error. Decoders and encoders borrow their stream until the next Reset;
// one task at a time.
//
// Encoding is stateless and safe to share between threads.
#pragma once

#include "felsward/encoding/encoding.h"

namespace felsward::encoding::gzip {

inline constexpr encoding::Code kCode{1};

// The decoder's errors for a header that does not start a gzip member, and for a
// member whose checksum or length does not match its data.
const base::Error& ErrHeader();    // "gzip: invalid header"
const base::Error& ErrChecksum();  // "gzip: invalid checksum"

// What encoder options configure: the zlib level, -1 for zlib's default.
struct encoderConfig final : Config, CompressionSetter {
  int level = -1;
  // default -1, faster 1, better 6, best 9; any other value leaves the level.
  void SetCompression(Compression c) override;
};

class Encoding final : public encoding::Encoding {
 public:
  encoding::Code Code() const override { return kCode; }
  std::string String() const override { return "gzip"; }
  // Reads nothing until the first Read, which reads the first member's header. An empty
  // stream ends at once (base::ErrEOF()); an error is kept until Reset. Options ignored.
  std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions opts = {}) const override;
  // Honours the compression level. Flush ends the output written so far on a byte
  // boundary (a sync flush); Close writes the member's end.
  std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions opts = {}) const override;
};

// Registers the codec; runs once.
void Init();

}  // namespace felsward::encoding::gzip
