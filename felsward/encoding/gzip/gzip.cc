#define ZLIB_CONST
#include "felsward/encoding/gzip/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "felsward/encoding/adapter.h"
#include "felsward/encoding/input.h"

namespace felsward::encoding::gzip {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kGzipWindowBits = 15 + 16;  // the largest window, gzip wrapping only

// At most what one zlib call takes in a uInt.
uInt Span(std::size_t n) { return static_cast<uInt>(std::min<std::size_t>(n, UINT_MAX)); }

base::Error ZlibError(const z_stream& z, int rc) {
  std::string_view msg = z.msg ? z.msg : "";
  if (rc == Z_MEM_ERROR) return base::New("gzip: out of memory");
  if (msg == "incorrect header check" || msg == "unknown compression method" || msg == "unknown header flags set" ||
      msg == "header crc mismatch") {
    return ErrHeader();
  }
  if (msg == "incorrect data check" || msg == "incorrect length check") return ErrChecksum();
  if (msg.empty()) return base::Errorf("gzip: zlib error {}", rc);
  return base::Errorf("gzip: corrupt input: {}", msg);
}

// zlib's inflate over a buffered stream, member after member: the library reader of the
// decoder, kept across Reset.
class gzipReader {
 public:
  gzipReader() : in_(kBufferSize) {}
  ~gzipReader() {
    if (ready_) inflateEnd(&z_);
  }
  gzipReader(const gzipReader&) = delete;
  gzipReader& operator=(const gzipReader&) = delete;

  // Starts over on r; the first Read takes the first member's header.
  base::Error Start(base::Reader* r) {
    in_.Reset(r);
    err_ = {};
    between_ = true;
    if (!ready_) {
      int rc = inflateInit2(&z_, kGzipWindowBits);
      if (rc != Z_OK) return ZlibError(z_, rc);
      ready_ = true;
    }
    return {};
  }

  base::Result<std::size_t> Read(char* p, std::size_t n) {
    if (err_) return {0, err_};
    if (n == 0) return std::size_t{0};
    for (;;) {
      if (between_) {
        // The end of the input here is the end of the stream; anything else must be
        // the next member.
        if (!in_.Fill()) return Fail(in_.error() ? in_.error() : base::ErrEOF());
        inflateReset(&z_);
        between_ = false;
      }
      // Called with no input too: zlib may hold taken bits that decode once there is
      // room for their output.
      z_.next_in = reinterpret_cast<const Bytef*>(in_.data());
      z_.avail_in = Span(in_.size());
      z_.next_out = reinterpret_cast<Bytef*>(p);
      const uInt room = Span(n);
      z_.avail_out = room;
      const std::size_t had = z_.avail_in;
      int rc = inflate(&z_, Z_NO_FLUSH);
      in_.Consume(had - z_.avail_in);
      const std::size_t got = room - z_.avail_out;
      if (rc == Z_STREAM_END) {
        between_ = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        err_ = ZlibError(z_, rc);  // handed out after the bytes of this call
        if (got == 0) return {0, err_};
      }
      if (got > 0) return got;
      if (between_ || had > z_.avail_in) continue;
      if (had > 0) return Fail(base::New("gzip: inflate made no progress"));
      if (!in_.Fill()) return Fail(in_.error() ? in_.error() : base::ErrUnexpectedEOF());
    }
  }

 private:
  base::Result<std::size_t> Fail(base::Error err) {
    err_ = std::move(err);
    return {0, err_};
  }

  z_stream z_{};
  bool ready_ = false;
  InputBuffer in_;
  bool between_ = true;  // before a member's header
  base::Error err_;      // sticky: zlib cannot go on after a failure
};

class decoder final : public Decoder {
 public:
  explicit decoder(base::Reader* r) : reader_(r) {}

  base::Result<std::size_t> Read(char* p, std::size_t n) override {
    if (!init_) {
      init_ = true;
      if (!dec_) dec_ = std::make_unique<gzipReader>();
      err_ = dec_->Start(reader_);
    }
    if (err_) return {0, err_};
    return dec_->Read(p, n);
  }
  base::Error Close() override { return {}; }
  void Reset(base::Reader* r) override {
    reader_ = r;
    err_ = {};
    init_ = false;
  }

 private:
  base::Reader* reader_;
  std::unique_ptr<gzipReader> dec_;
  base::Error err_;
  bool init_ = false;
};

// zlib's deflate with gzip wrapping; output gathered in a buffer that is written out
// when full, on Flush and on Close.
class encoder final : public Encoder {
 public:
  encoder(base::StreamWriter* w, int level) : out_(new char[kBufferSize]) {
    w_ = w ? w : &DevNull();
    int rc = deflateInit2(&z_, level, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc == Z_OK) {
      ready_ = true;
    } else {
      initErr_ = rc == Z_MEM_ERROR ? base::New("gzip: out of memory") : base::Errorf("gzip: invalid level {}", level);
      err_ = initErr_;
    }
  }
  ~encoder() override {
    if (ready_) deflateEnd(&z_);
  }

  base::Result<std::size_t> Write(const char* p, std::size_t n) override {
    if (closed_) return {0, base::ErrClosedPipe()};
    if (err_) return {0, err_};
    const char* const start = p;
    const char* const end = p + n;
    while (p < end) {
      z_.next_in = reinterpret_cast<const Bytef*>(p);
      z_.avail_in = Span(static_cast<std::size_t>(end - p));
      bool ok = Run(Z_NO_FLUSH);
      p = reinterpret_cast<const char*>(z_.next_in);
      if (!ok) return {static_cast<std::size_t>(p - start), err_};
    }
    return n;
  }

  base::Error Flush() override {
    if (closed_) return base::ErrClosedPipe();
    if (err_) return err_;
    Run(Z_SYNC_FLUSH);
    return err_;
  }

  base::Error Close() override {
    if (closed_) return {};
    closed_ = true;
    if (!err_) Run(Z_FINISH);
    return err_;
  }

  void Reset(base::StreamWriter* w) override {
    w_ = w ? w : &DevNull();
    if (ready_) deflateReset(&z_);
    err_ = initErr_;
    closed_ = false;
    outLen_ = 0;
  }

 private:
  // Runs deflate until it has taken all its input (Z_NO_FLUSH) or completed the flush,
  // writing out the buffer whenever it fills and at the end of a flush.
  bool Run(int flush) {
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(out_.get() + outLen_);
      z_.avail_out = static_cast<uInt>(kBufferSize - outLen_);
      int rc = deflate(&z_, flush);
      outLen_ = kBufferSize - z_.avail_out;
      if (rc == Z_STREAM_ERROR) {
        err_ = base::New("gzip: deflate failed");
        return false;
      }
      const bool full = z_.avail_out == 0;
      if (full && !Drain()) return false;
      if (full) continue;
      if (flush == Z_NO_FLUSH) {
        if (z_.avail_in == 0) return true;
      } else if (flush != Z_FINISH || rc == Z_STREAM_END) {
        return Drain();
      } else if (rc == Z_BUF_ERROR) {
        err_ = base::New("gzip: deflate made no progress");
        return false;
      }
    }
  }

  bool Drain() {
    if (outLen_ == 0) return true;
    base::Error err = base::WriteFull(*w_, std::string_view(out_.get(), outLen_));
    outLen_ = 0;
    if (err) err_ = err;
    return !err;
  }

  z_stream z_{};
  bool ready_ = false;
  base::StreamWriter* w_;
  std::unique_ptr<char[]> out_;
  std::size_t outLen_ = 0;
  base::Error initErr_;  // deflate could not start: every use reports it
  base::Error err_;
  bool closed_ = false;
};

}  // namespace

const base::Error& ErrHeader() {
  static const base::Error e = base::New("gzip: invalid header");
  return e;
}

const base::Error& ErrChecksum() {
  static const base::Error e = base::New("gzip: invalid checksum");
  return e;
}

void encoderConfig::SetCompression(Compression c) {
  if (c == kDefault) {
    level = -1;
  } else if (c == kFaster) {
    level = 1;
  } else if (c == kBetter) {
    level = 6;
  } else if (c == kBest) {
    level = 9;
  }
}

std::unique_ptr<Decoder> Encoding::NewDecoder(base::Reader* r, DecoderOptions) const {
  return std::make_unique<decoder>(r);
}

std::unique_ptr<Encoder> Encoding::NewEncoder(base::StreamWriter* w, EncoderOptions opts) const {
  encoderConfig cfg;
  ApplyEncoderOptions(opts, cfg);
  return std::make_unique<encoder>(w, cfg.level);
}

void Init() {
  ErrHeader();
  ErrChecksum();
  RegisterOnce<Encoding>();
}

}  // namespace felsward::encoding::gzip
