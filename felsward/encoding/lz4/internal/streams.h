// The lz4 codec's stream decoder and encoder, which Encoding makes; only lz4.cc and the
// codec's tests name them. Each serves one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.h"
#include "base/io.h"
#include "felsward/encoding/encoding.h"
#include "felsward/encoding/lz4/lz4.h"

namespace felsward::encoding::lz4::internal {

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

}  // namespace felsward::encoding::lz4::internal
