/*
 * Pass-through codec. The decoder forwards each read to the borrowed reader, and the encoder
 * forwards each write until Close. A null stream is replaced with DevNull, and Reset rebinds the
 * stream and reopens a closed encoder.
 */
#include "felsward/encoding/plain/plain.h"

#include "felsward/encoding/adapter.h"

namespace felsward::encoding::plain {
namespace {

class decoder final : public Decoder {
 public:
  explicit decoder(base::Reader* r) { Reset(r); }
  // Results and errors come back unchanged.
  base::Result<std::size_t> Read(char* p, std::size_t n) override { return r_->Read(p, n); }
  base::Error Close() override { return {}; }
  void Reset(base::Reader* r) override { r_ = r ? r : &DevNull(); }

 private:
  base::Reader* r_;
};

class encoder final : public Encoder {
 public:
  explicit encoder(base::StreamWriter* w) { Reset(w); }
  base::Result<std::size_t> Write(const char* p, std::size_t n) override {
    if (closed_) return {0, base::ErrClosedPipe()};
    // Nothing is buffered, so Flush has nothing to do.
    return w_->Write(p, n);
  }
  base::Error Flush() override { return {}; }
  base::Error Close() override {
    // Only marks the encoder closed; Reset reopens it.
    closed_ = true;
    return {};
  }
  void Reset(base::StreamWriter* w) override {
    w_ = w ? w : &DevNull();
    closed_ = false;
  }

 private:
  base::StreamWriter* w_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<Decoder> Encoding::NewDecoder(base::Reader* r, DecoderOptions) const {
  return std::make_unique<decoder>(r);
}

std::unique_ptr<Encoder> Encoding::NewEncoder(base::StreamWriter* w, EncoderOptions) const {
  return std::make_unique<encoder>(w);
}

void Init() { RegisterOnce<Encoding>(); }

}  // namespace felsward::encoding::plain
