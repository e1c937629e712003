// The S2 codec (code 4, "s2"): S2 streams, the snappy framing with blocks of up to
// 4 MiB that may hold repeat codes. The decoder also reads snappy streams. Decoders and
// encoders borrow their stream until the next Reset; one task at a time.
//
// Encoding is stateless and safe to share between threads.
#pragma once

#include "felsward/encoding/encoding.h"

namespace felsward::encoding::s2 {

inline constexpr encoding::Code kCode{4};

// What decoder options configure: the largest block the decoder takes, also the size
// of its buffers. 1024 bytes to 4 MiB; a size outside that makes every Read fail.
struct decoderOption final : Config, BlockSizeSetter {
  int blockSize = 256 * 1024;
  void SetBlockSize(int size) override { blockSize = size; }
};

// What encoder options configure: the block size (4 KiB to 4 MiB), the concurrency (at
// least 1: the blocks of one write compressed that many at a time, on threads the
// encoder's Close ends) and the compression, kept as given: better and best choose the
// block encoder's better and best levels, every other value its default level. A
// setting out of range makes every call of the encoder fail.
struct encoderConfig final : Config, BlockSizeSetter, ConcurrencySetter, CompressionSetter {
  int blockSize = 256 * 1024;
  int concurrency = 1;
  int compression = 0;
  void SetBlockSize(int size) override { blockSize = size; }
  void SetConcurrency(int n) override { concurrency = n; }
  void SetCompression(Compression c) override { compression = c.value(); }
};

class Encoding final : public encoding::Encoding {
 public:
  encoding::Code Code() const override { return kCode; }
  std::string String() const override { return "s2"; }
  // Honours the block size (decoderOption). Close does nothing.
  std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions opts = {}) const override;
  // Honours block size, concurrency and compression (encoderConfig). Flush writes the
  // bytes held as a chunk; Close flushes.
  std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions opts = {}) const override;
};

// Registers the codec; runs once.
void Init();

}  // namespace felsward::encoding::s2
