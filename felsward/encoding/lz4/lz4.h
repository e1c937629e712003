// The lz4 codec (code 5, "lz4"): LZ4 frames on liblz4. The decoder reads frames one
// after another (skippable frames skipped) until the input ends; the encoder writes one
// frame of independent 256 KiB blocks at the fast level, with a content checksum. A
// decoder or encoder borrows its stream until the next Reset and serves one task at a
// time.
#pragma once

#include <cstdint>
#include <memory>

#include "felsward/encoding/adapter.h"
#include "felsward/encoding/encoding.h"

namespace felsward::encoding::lz4 {

inline constexpr encoding::Code kCode{5};

// What decoder options configure. liblz4 decodes on the caller's thread, so the
// concurrency is kept and has no effect.
struct decoderConfig final : ConcurrencyConfig {};

class decoder final : public Decoder, public base::WriterTo {
 public:
  decoder(base::Reader* r, DecoderOptions opts);
  ~decoder() override;

  base::Result<std::size_t> Read(char* p, std::size_t n) override;
  base::Result<std::int64_t> WriteTo(base::StreamWriter& w) override;
  // Succeeds and does nothing.
  base::Error Close() override { return {}; }
  void Reset(base::Reader* r) override;
  // The content size that the first frame's header records, once a read has taken the
  // header; 0 before that or when the header records none.
  std::uint64_t Size() const { return size_; }
  int concurrency() const { return cfg_.concurrency; }

 private:
  struct State;
  base::Result<std::size_t> Fail(base::Error err);

  decoderConfig cfg_;
  std::unique_ptr<State> s_;
  base::Error err_;
  std::uint64_t size_ = 0;
  bool infoKnown_ = false;
  bool midFrame_ = false;
};

class encoder final : public Encoder, public base::ReaderFrom {
 public:
  explicit encoder(base::StreamWriter* w);
  ~encoder() override;

  base::Result<std::size_t> Write(const char* p, std::size_t n) override;
  base::Result<std::int64_t> ReadFrom(base::Reader& r) override;
  // Succeeds and does nothing: data reaches the stream as blocks fill and on Close.
  base::Error Flush() override { return {}; }
  // Ends the frame (a complete frame even for no input). A second Close succeeds;
  // Write and ReadFrom fail with base::ErrClosedPipe() until Reset.
  base::Error Close() override;
  // Starts a new frame on w; what the old one held is dropped.
  void Reset(base::StreamWriter* w) override;

 private:
  struct State;
  bool Begin();
  bool Emit(std::size_t n);

  std::unique_ptr<State> s_;
  base::StreamWriter* w_;
  base::Error err_;
  bool started_ = false;
  bool closed_ = false;
};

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
