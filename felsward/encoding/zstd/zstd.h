// The zstd codec (code 3, "zstd"): Zstandard frames (RFC 8878) on libzstd. Library
// contexts are costly to make, so closed decoders and encoders park theirs in two
// process-wide pools (safe from any thread) and new ones take from the pools first.
// A decoder or encoder borrows its stream until the next Reset or Close and serves one
// task at a time; with concurrency above 1, an encoder's library context runs worker
// threads of its own, which its Close (or its destruction) ends.
#pragma once

#include <memory>
#include <string>

#include "felsward/encoding/adapter.h"
#include "felsward/encoding/encoding.h"

namespace felsward::encoding::zstd {

inline constexpr encoding::Code kCode{3};

// What decoder options configure. libzstd decodes on the caller's thread whatever the
// concurrency; a concurrency below 1 is an option error.
struct decoderConfig final : ConcurrencyConfig {};

// What encoder options configure. blockSize is the window size: a power of two from
// 1 KiB to 128 MiB (what decoders accept by default). level is one of the four speeds,
// 1 fastest, 2 default, 3 better compression, 4 best compression.
struct encoderConfig final : Config, BlockSizeSetter, ConcurrencySetter, CompressionSetter {
  int blockSize = 256 * 1024;
  int concurrency = 1;
  int level = 2;
  void SetBlockSize(int size) override { blockSize = size; }
  void SetConcurrency(int n) override { concurrency = n; }
  // default 2, faster 1, better 3, best 4; any other value leaves the level.
  void SetCompression(Compression c) override;
};

// The libzstd compression level of each speed: 1, 3, 7, 11; 0 for a value outside 1..4.
int LibraryLevel(int level);

class Encoding final : public encoding::Encoding {
 public:
  encoding::Code Code() const override { return kCode; }
  std::string String() const override { return "zstd"; }
  // Honours the concurrency (decoderConfig). A null r reads as an empty stream.
  std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions opts = {}) const override;
  // Honours block size, concurrency and compression (encoderConfig). Settings out of
  // range are reported by the first use and by String, not here.
  std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions opts = {}) const override;
};

// Registers the codec; runs once.
void Init();

}  // namespace felsward::encoding::zstd
