// The zstd codec's stream decoder and encoder, which Encoding makes; only zstd.cc and
// the codec's tests name them. A decoder or encoder serves one thread at a time; the
// pools its library context comes from and goes back to are safe from any thread.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "base/io.h"
#include "felsward/encoding/encoding.h"
#include "felsward/encoding/zstd/zstd.h"

namespace felsward::encoding::zstd::internal {

class decoderHook;
class encoderHook;

// What a decoder and an encoder share: their configuration, a library context from the
// pool of their kind (none once closed), the error that keeps them from starting, and
// the buffer of WriteTo or ReadFrom.
template <class Hook, class Cfg, class Stream>
class pooledStream {
 public:
  // "zstd", "zstd(<kept error>)" or "zstd(closed)".
  std::string String() const;

 protected:
  // Starts over on s (null: an empty or discarding stream), taking a library context
  // again when closed: on a configuration error, or when none can be had, the error is
  // kept instead.
  void Start(Stream* s);
  // The buffer of WriteTo or ReadFrom, made on first use.
  char* CopyBuffer();

  Cfg cfg_;
  std::unique_ptr<Hook> hook_;
  base::Error err_;
  std::unique_ptr<char[]> buf_;
};

// A stream decoder; frames are read one after another until the input ends.
class decoder final : public Decoder,
                      public base::WriterTo,
                      public pooledStream<decoderHook, decoderConfig, base::Reader> {
 public:
  decoder(base::Reader* r, DecoderOptions opts);
  ~decoder() override;

  base::Result<std::size_t> Read(char* p, std::size_t n) override;
  base::Result<std::int64_t> WriteTo(base::StreamWriter& w) override;
  // Gives the library context to the pool (a failed one is freed). Always succeeds;
  // afterwards reads give the end of the stream until Reset.
  base::Error Close() override;
  // Starts over on r, taking a library context again if closed. The decoder keeps the
  // configuration it was made with.
  void Reset(base::Reader* r) override { Start(r); }
};

// A stream encoder writing one frame per stream (a complete frame even for no input).
class encoder final : public Encoder,
                      public base::ReaderFrom,
                      public pooledStream<encoderHook, encoderConfig, base::StreamWriter> {
 public:
  encoder(base::StreamWriter* w, EncoderOptions opts);
  ~encoder() override;

  base::Result<std::size_t> Write(const char* p, std::size_t n) override;
  base::Result<std::int64_t> ReadFrom(base::Reader& r) override;
  base::Error Flush() override;
  // Ends the frame, then gives the library context to the pool. A second Close
  // succeeds; Write, ReadFrom and Flush fail with base::ErrClosedPipe() until Reset.
  base::Error Close() override;
  // Starts a new frame on w (what was not flushed is dropped), taking a library context
  // again if closed. The encoder keeps the configuration it was made with.
  void Reset(base::StreamWriter* w) override { Start(w); }
};

}  // namespace felsward::encoding::zstd::internal
