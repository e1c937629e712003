#include "felsward/encoding/zstd/zstd.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/bytebuffer.h"
#include "felsward/encoding/adapter.h"
#include "felsward/encoding/input.h"
#include "felsward/encoding/zstd/internal/streams.h"

namespace felsward::encoding::zstd {
namespace {

constexpr int kMinWindowLog = 10;
constexpr int kMaxWindowLog = 27;              // what decoders accept without being told more
constexpr std::size_t kCopySize = 128 * 1024;  // WriteTo's and ReadFrom's buffers

base::Error LibraryError(std::size_t code) { return base::Errorf("zstd: {}", ZSTD_getErrorName(code)); }

// "zstd: out of memory", with the process-wide out-of-memory error as its cause.
base::Error OutOfMemory() { return base::Errorf("zstd: {}", base::Wrap(base::ErrOutOfMemory())); }

// Idle library contexts for reuse; safe from any thread. Holds at most as many as the
// machine runs threads at once: more could not all be busy together.
template <class Hook>
class Pool {
 public:
  std::unique_ptr<Hook> Take() {
    std::lock_guard lock(mu_);
    if (idle_.empty()) return nullptr;
    std::unique_ptr<Hook> h = std::move(idle_.back());
    idle_.pop_back();
    return h;
  }
  void Put(std::unique_ptr<Hook> h) {
    {
      std::lock_guard lock(mu_);
      if (idle_.size() < limit_) {
        idle_.push_back(std::move(h));
        return;
      }
    }
    h.reset();  // freed outside the lock
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<Hook>> idle_;
  const std::size_t limit_ = std::max(4u, std::thread::hardware_concurrency());
};

int WindowLog(int size) {
  for (int log = kMinWindowLog; log <= kMaxWindowLog; log++) {
    if (size == 1 << log) return log;
  }
  return 0;
}

base::Error Validate(const decoderConfig& c) {
  if (c.concurrency < 1) return base::Errorf("zstd: decoder concurrency must be at least 1: {}", c.concurrency);
  return {};
}

base::Error Validate(const encoderConfig& c) {
  if (c.concurrency < 1) return base::Errorf("zstd: encoder concurrency must be at least 1: {}", c.concurrency);
  if (WindowLog(c.blockSize) == 0) {
    return base::Errorf("zstd: window size must be a power of two from {} to {}: {}", 1 << kMinWindowLog,
                        1 << kMaxWindowLog, c.blockSize);
  }
  if (LibraryLevel(c.level) == 0) return base::Errorf("zstd: unknown encoder level: {}", c.level);
  return {};
}

}  // namespace

namespace internal {

// One libzstd decompression context with its buffered input: the library decoder.
class decoderHook {
 public:
  static std::unique_ptr<decoderHook> Make() {
    ZSTD_DCtx* d = ZSTD_createDCtx();
    return d ? std::unique_ptr<decoderHook>(new decoderHook(d)) : nullptr;
  }
  ~decoderHook() { ZSTD_freeDCtx(d_); }
  decoderHook(const decoderHook&) = delete;
  decoderHook& operator=(const decoderHook&) = delete;

  // Applies a validated configuration, replacing every earlier setting. libzstd
  // decodes on the caller's thread at any concurrency and has nothing to set.
  base::Error Configure(const decoderConfig&) {
    ZSTD_DCtx_reset(d_, ZSTD_reset_session_and_parameters);
    return {};
  }

  void Restart(base::Reader* r) {
    ZSTD_DCtx_reset(d_, ZSTD_reset_session_only);
    in_.Reset(r);
    midFrame_ = false;
    magicTaken_ = 0;
    err_ = {};
  }

  base::Result<std::size_t> Read(char* p, std::size_t n) {
    if (err_) return {0, err_};
    if (n == 0) return std::size_t{0};
    for (;;) {
      if (magicTaken_ < kMagicLen && !MagicContinues()) {
        return Fail(base::Errorf("zstd: {}", ZSTD_getErrorString(ZSTD_error_prefix_unknown)));
      }
      // A frame's magic number goes to libzstd on its own: given a whole frame in one
      // call, libzstd decodes it in one pass, which takes some malformed frames that its
      // streaming path rejects, so the outcome would hang on how the input was read.
      const std::size_t give = magicTaken_ < kMagicLen ? std::min(in_.size(), kMagicLen - magicTaken_) : in_.size();
      ZSTD_inBuffer in{in_.data(), give, 0};
      ZSTD_outBuffer out{p, n, 0};
      const std::size_t rc = ZSTD_decompressStream(d_, &out, &in);
      in_.Consume(in.pos);
      magicTaken_ = std::min(kMagicLen, magicTaken_ + in.pos);
      if (ZSTD_isError(rc)) {
        err_ = LibraryError(rc);  // handed out after the bytes of this call
        return out.pos > 0 ? base::Result<std::size_t>(out.pos) : base::Result<std::size_t>(0, err_);
      }
      if (in.pos > 0 || out.pos > 0) {
        midFrame_ = rc != 0;
        if (!midFrame_) magicTaken_ = 0;  // the next byte starts a frame
      }
      if (out.pos > 0) return out.pos;
      if (in_.size() > 0) {
        if (in.pos == 0) return Fail(base::New("zstd: decoder made no progress"));
        continue;
      }
      if (!in_.Fill()) {
        if (in_.error()) return Fail(in_.error());
        if (midFrame_) return Fail(base::ErrUnexpectedEOF());
        return {0, base::ErrEOF()};
      }
    }
  }

 private:
  explicit decoderHook(ZSTD_DCtx* d) : d_(d), in_(ZSTD_DStreamInSize()) {}

  base::Result<std::size_t> Fail(base::Error err) {
    err_ = std::move(err);
    return {0, err_};
  }

  // Only current frames and skippable ones are read: libzstd also takes the legacy
  // formats, and ends some truncated legacy frames without an error. libzstd looks for a
  // legacy magic number in each call's input, also after it took a frame's first bytes in
  // an earlier call; so every byte of a frame's magic number is checked before libzstd
  // gets it. True while the bytes buffered go on with a current or a skippable one.
  bool MagicContinues() {
    static constexpr unsigned char kFrame[kMagicLen] = {0x28, 0xb5, 0x2f, 0xfd};
    static constexpr unsigned char kSkippable[kMagicLen] = {0x50, 0x2a, 0x4d, 0x18};  // 0x50 to 0x5f first
    const std::size_t n = std::min(in_.size(), kMagicLen - magicTaken_);
    for (std::size_t i = 0; i < n; i++) {
      const auto b = static_cast<unsigned char>(in_.data()[i]);
      const std::size_t at = magicTaken_ + i;
      if (at == 0) {
        skippable_ = (b & 0xf0) == kSkippable[0];
        if (!skippable_ && b != kFrame[0]) return false;
      } else if (b != (skippable_ ? kSkippable : kFrame)[at]) {
        return false;
      }
    }
    return true;
  }

  static constexpr std::size_t kMagicLen = 4;

  ZSTD_DCtx* d_;
  InputBuffer in_;
  bool midFrame_ = false;       // input of an unfinished frame has been taken
  std::size_t magicTaken_ = 0;  // bytes of the frame's magic number libzstd has taken
  bool skippable_ = false;      // the frame's first byte is a skippable frame's
  base::Error err_;             // sticky until Restart
};

// One libzstd compression context with its output buffer: the library encoder.
class encoderHook {
 public:
  static std::unique_ptr<encoderHook> Make() {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    return c ? std::unique_ptr<encoderHook>(new encoderHook(c)) : nullptr;
  }
  ~encoderHook() { ZSTD_freeCCtx(c_); }  // also ends worker threads
  encoderHook(const encoderHook&) = delete;
  encoderHook& operator=(const encoderHook&) = delete;

  // Applies a validated configuration, replacing every earlier setting.
  base::Error Configure(const encoderConfig& cfg) {
    ZSTD_CCtx_reset(c_, ZSTD_reset_session_and_parameters);
    workers_ = cfg.concurrency > 1 ? cfg.concurrency : 0;  // 0: on the caller's thread
    const std::pair<ZSTD_cParameter, int> params[] = {
        {ZSTD_c_nbWorkers, workers_},
        {ZSTD_c_compressionLevel, LibraryLevel(cfg.level)},
        {ZSTD_c_windowLog, WindowLog(cfg.blockSize)},
        {ZSTD_c_checksumFlag, 0},
    };
    for (auto [param, value] : params) {
      std::size_t rc = ZSTD_CCtx_setParameter(c_, param, value);
      if (ZSTD_isError(rc)) return LibraryError(rc);
    }
    return {};
  }

  void Restart(base::StreamWriter* w) {
    ZSTD_CCtx_reset(c_, ZSTD_reset_session_only);
    w_ = w;
    err_ = {};
    staged_ = 0;
    started_ = false;
  }
  // Only contexts without worker threads are parked: a pooled one must hold nothing.
  bool poolable() const { return workers_ == 0; }

  base::Result<std::size_t> Write(const char* p, std::size_t n) {
    if (err_) return {0, err_};
    if (!started_) {
      if (staged_ + n <= kStageSize) {
        if (!stage_) stage_.reset(new char[kStageSize]);
        std::memcpy(stage_.get() + staged_, p, n);
        staged_ += n;
        return n;
      }
      if (!Start(ZSTD_e_continue)) return {0, err_};
    }
    return {Compress(p, n, ZSTD_e_continue), err_};
  }

  base::Error Flush() { return End(ZSTD_e_flush); }
  // Ends the frame.
  base::Error Finish() { return End(ZSTD_e_end); }

 private:
  // A frame's first bytes wait here until they are more than one block or the stream
  // is flushed or closed: a stream that ends within them is compressed in one call that
  // knows its size, as a one-shot compression does, which suits the settings to the
  // size and records it in the frame header.
  static constexpr std::size_t kStageSize = ZSTD_BLOCKSIZE_MAX;

  explicit encoderHook(ZSTD_CCtx* c) : c_(c), outCap_(ZSTD_CStreamOutSize()), out_(new char[outCap_]) {}

  bool Start(ZSTD_EndDirective mode) {
    started_ = true;
    Compress(stage_.get(), staged_, mode);
    staged_ = 0;
    return !err_;
  }

  base::Error End(ZSTD_EndDirective mode) {
    if (err_) return err_;
    if (!started_) return Start(mode), err_;
    Compress(nullptr, 0, mode);
    return err_;
  }

  // Runs libzstd on p[0..n) until it has taken all of it (ZSTD_e_continue) or also
  // completed the flush or the frame, writing out what it gives; the count taken.
  std::size_t Compress(const char* p, std::size_t n, ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{p, n, 0};
    for (;;) {
      ZSTD_outBuffer out{out_.get(), outCap_, 0};
      const std::size_t rc = ZSTD_compressStream2(c_, &out, &in, mode);
      if (ZSTD_isError(rc)) err_ = LibraryError(rc);
      if (err_ || !Emit(out.pos)) return in.pos;
      if (mode == ZSTD_e_continue ? in.pos == in.size : rc == 0) return in.pos;
    }
  }

  bool Emit(std::size_t n) {
    if (n == 0) return true;
    if (base::Error err = base::WriteFull(*w_, std::string_view(out_.get(), n))) err_ = err;
    return !err_;
  }

  ZSTD_CCtx* c_;
  int workers_ = 0;
  base::StreamWriter* w_ = &DevNull();
  std::size_t outCap_;
  std::unique_ptr<char[]> out_;
  std::unique_ptr<char[]> stage_;  // made on first use
  std::size_t staged_ = 0;
  bool started_ = false;  // libzstd has been given this frame's first bytes
  base::Error err_;       // sticky until Restart
};

}  // namespace internal

namespace {

using internal::decoderHook;
using internal::encoderHook;

// The pool of each kind of context. Never destroyed: a decoder or encoder may close
// while the process exits.
template <class Hook>
Pool<Hook>& PoolOf() {
  static auto* p = new Pool<Hook>();
  return *p;
}

}  // namespace

int LibraryLevel(int level) {
  constexpr int kLevels[] = {1, 3, 7, 11};
  return level >= 1 && level <= 4 ? kLevels[level - 1] : 0;
}

void encoderConfig::SetCompression(Compression c) {
  if (c == kDefault) {
    level = 2;
  } else if (c == kFaster) {
    level = 1;
  } else if (c == kBetter) {
    level = 3;
  } else if (c == kBest) {
    level = 4;
  }
}

namespace {

// A library context for a decoder or encoder with the configuration cfg: from the pool
// (given that configuration, not the one it had) or new.
template <class Hook, class Cfg>
base::Error TakeHook(const Cfg& cfg, std::unique_ptr<Hook>& out) {
  if (base::Error err = Validate(cfg)) return err;
  std::unique_ptr<Hook> h = PoolOf<Hook>().Take();
  if (!h) h = Hook::Make();
  if (!h) return OutOfMemory();
  if (base::Error err = h->Configure(cfg)) return err;
  out = std::move(h);
  return {};
}

}  // namespace

namespace internal {

template <class Hook, class Cfg, class Stream>
void pooledStream<Hook, Cfg, Stream>::Start(Stream* s) {
  if (!s) s = &DevNull();
  if (!hook_ && (err_ = TakeHook(cfg_, hook_))) return;
  err_ = {};
  hook_->Restart(s);
}

template <class Hook, class Cfg, class Stream>
std::string pooledStream<Hook, Cfg, Stream>::String() const {
  if (err_) return "zstd(" + err_.Text() + ")";
  return hook_ ? "zstd" : "zstd(closed)";
}

template <class Hook, class Cfg, class Stream>
char* pooledStream<Hook, Cfg, Stream>::CopyBuffer() {
  if (!buf_) buf_.reset(new char[kCopySize]);
  return buf_.get();
}

template class pooledStream<decoderHook, decoderConfig, base::Reader>;
template class pooledStream<encoderHook, encoderConfig, base::StreamWriter>;

decoder::decoder(base::Reader* r, DecoderOptions opts) {
  ApplyDecoderOptions(opts, cfg_);
  Start(r);
}

decoder::~decoder() = default;

base::Result<std::size_t> decoder::Read(char* p, std::size_t n) {
  if (err_) return {0, err_};
  if (!hook_) return {0, base::ErrEOF()};
  return hook_->Read(p, n);
}

base::Result<std::int64_t> decoder::WriteTo(base::StreamWriter& w) {
  if (err_) return {0, err_};
  if (!hook_) return std::int64_t{0};
  return base::CopyBuffer(w, *this, CopyBuffer(), kCopySize);
}

base::Error decoder::Close() {
  if (!hook_) return {};
  if (err_) {
    hook_.reset();  // failed to start: nothing worth keeping
    return {};
  }
  // Also after a decoding error: the restart puts libzstd back in its first state.
  hook_->Restart(&DevNull());  // keeps no reference to the caller's stream
  PoolOf<decoderHook>().Put(std::move(hook_));
  return {};
}

encoder::encoder(base::StreamWriter* w, EncoderOptions opts) {
  ApplyEncoderOptions(opts, cfg_);
  Start(w);
}

encoder::~encoder() = default;

base::Result<std::size_t> encoder::Write(const char* p, std::size_t n) {
  if (err_) return {0, err_};
  if (!hook_) return {0, base::ErrClosedPipe()};
  return hook_->Write(p, n);
}

base::Result<std::int64_t> encoder::ReadFrom(base::Reader& r) {
  if (err_) return {0, err_};
  if (!hook_) return {0, base::ErrClosedPipe()};
  return base::CopyBuffer(*this, r, CopyBuffer(), kCopySize);
}

base::Error encoder::Flush() {
  if (err_) return err_;
  if (!hook_) return base::ErrClosedPipe();
  return hook_->Flush();
}

base::Error encoder::Close() {
  if (!hook_) return {};
  base::Error result = hook_->Finish();
  hook_->Restart(&DevNull());  // keeps no reference to the caller's stream
  if (hook_->poolable()) {
    PoolOf<encoderHook>().Put(std::move(hook_));
  } else {
    hook_.reset();  // ends its worker threads
  }
  return result;
}

}  // namespace internal

std::unique_ptr<Decoder> Encoding::NewDecoder(base::Reader* r, DecoderOptions opts) const {
  return std::make_unique<internal::decoder>(r, opts);
}

std::unique_ptr<Encoder> Encoding::NewEncoder(base::StreamWriter* w, EncoderOptions opts) const {
  return std::make_unique<internal::encoder>(w, opts);
}

void Init() { RegisterOnce<Encoding>(); }

}  // namespace felsward::encoding::zstd
