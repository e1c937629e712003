/*
 * Builds S2 decoders and encoders from options. Each factory applies the options to a config,
 * checks the ranges and returns a Reader or Writer over S2Format either way. A bad setting is
 * passed to Fail rather than returned, so the caller still gets an object, and each of its calls
 * reports that error.
 */
#include "felsward/encoding/s2/s2.h"

#include "felsward/encoding/adapter.h"
#include "felsward/encoding/s2/framing.h"

namespace felsward::encoding::s2 {
namespace {

constexpr int kMinDecoderBlock = 1024;
constexpr int kMinEncoderBlock = 4096;

// Only the exact values of better and best pick those levels; any other kept value, such as 0, 7
// or -1, gives the default level.
Level LevelOf(int compression) {
  if (compression == kBetter.value()) return Level::kBetter;
  if (compression == kBest.value()) return Level::kBest;
  return Level::kDefault;
}

base::Error CheckBlockSize(int size, int least) {
  if (size >= least && static_cast<std::size_t>(size) <= kMaxBlockSize) return {};
  return base::Errorf("s2: block size {} is outside {} to {} bytes", size, least, kMaxBlockSize);
}

// The first setting out of range, in the order the writer takes them.
base::Error CheckEncoder(const encoderConfig& cfg) {
  if (auto err = CheckBlockSize(cfg.blockSize, kMinEncoderBlock)) return err;
  if (cfg.concurrency < 1) return base::Errorf("s2: concurrency {} is below 1", cfg.concurrency);
  return {};
}

}  // namespace

std::unique_ptr<Decoder> Encoding::NewDecoder(base::Reader* r, DecoderOptions opts) const {
  decoderOption cfg;
  ApplyDecoderOptions(opts, cfg);
  base::Error bad = CheckBlockSize(cfg.blockSize, kMinDecoderBlock);
  // On a bad size the buffer size passed is 0, and the reader is still built so that Fail can make
  // each Read report the error.
  auto d = std::make_unique<Reader>(S2Format(), r, bad ? 0 : static_cast<std::size_t>(cfg.blockSize));
  if (bad) d->Fail(std::move(bad));
  return d;
}

std::unique_ptr<Encoder> Encoding::NewEncoder(base::StreamWriter* w, EncoderOptions opts) const {
  encoderConfig cfg;
  ApplyEncoderOptions(opts, cfg);
  base::Error bad = CheckEncoder(cfg);
  // A bad config falls back to the smallest block and one task, so the Writer is constructed from
  // in-range values before Fail records the error.
  auto e = std::make_unique<Writer>(S2Format(), w, bad ? kMinEncoderBlock : static_cast<std::size_t>(cfg.blockSize),
                                    LevelOf(cfg.compression), bad ? 1 : cfg.concurrency);
  if (bad) e->Fail(std::move(bad));
  return e;
}

void Init() { RegisterOnce<Encoding>(); }

}  // namespace felsward::encoding::s2
