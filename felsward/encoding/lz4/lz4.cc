/*
 * Wraps liblz4's frame API in the codec's Decoder and Encoder. The decoder pulls compressed bytes
 * through an InputBuffer into LZ4F_decompress and tracks whether it stands inside a frame, so that
 * an input ending between frames is a clean EOF and one ending inside a frame is truncation. The
 * encoder writes the frame header lazily, on the first Write or on Close. It compresses at most
 * one block per call into a buffer sized for that, and hands each output to the stream with
 * WriteFull. Each side keeps its liblz4 context and buffers behind a unique_ptr. An error stays in
 * err_ until Reset.
 */
#include "felsward/encoding/lz4/lz4.h"

#include <lz4frame.h>

#include <algorithm>

#include "felsward/encoding/adapter.h"
#include "felsward/encoding/input.h"
#include "felsward/encoding/lz4/internal/streams.h"

namespace felsward::encoding::lz4 {
namespace {

// Room for a whole compressed block most of the time, which liblz4 then decodes in
// place instead of gathering it in a buffer of its own.
constexpr std::size_t kInputSize = 320 * 1024;
// Must match LZ4F_max256KB in Preferences: the output buffer is sized for one block of this size.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kCopySize = 256 * 1024;  // WriteTo's and ReadFrom's buffers

base::Error LibraryError(std::size_t code) { return base::Errorf("lz4: {}", LZ4F_getErrorName(code)); }

LZ4F_preferences_t Preferences() {
  LZ4F_preferences_t p{};
  // Tied to kBlockSize; a larger block would outgrow encoder::State's output buffer.
  p.frameInfo.blockSizeID = LZ4F_max256KB;
  p.frameInfo.blockMode = LZ4F_blockIndependent;
  p.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
  p.compressionLevel = 0;  // the fast level
  return p;
}

}  // namespace

namespace internal {

struct decoder::State {
  LZ4F_dctx* d = nullptr;
  InputBuffer in{kInputSize};
  std::unique_ptr<char[]> out;  // WriteTo's buffer, made on first use
  ~State() { LZ4F_freeDecompressionContext(d); }
};

decoder::decoder(base::Reader* r, DecoderOptions opts) : s_(std::make_unique<State>()) {
  // Fills cfg_ with the concurrency, which is only kept.
  ApplyDecoderOptions(opts, cfg_);
  std::size_t rc = LZ4F_createDecompressionContext(&s_->d, LZ4F_VERSION);
  // A failed context is recorded as null; Reset then sets an out-of-memory error, so every Read
  // fails.
  if (LZ4F_isError(rc)) s_->d = nullptr;
  Reset(r);
}

decoder::~decoder() = default;

void decoder::Reset(base::Reader* r) {
  s_->in.Reset(r);
  size_ = 0;
  infoKnown_ = false;
  midFrame_ = false;
  if (!s_->d) {
    err_ = base::New("lz4: out of memory");
    return;
  }
  // Drops any partial frame left from the previous stream.
  LZ4F_resetDecompressionContext(s_->d);
  err_ = {};
}

base::Result<std::size_t> decoder::Fail(base::Error err) {
  err_ = std::move(err);
  return {0, err_};
}

base::Result<std::size_t> decoder::Read(char* p, std::size_t n) {
  // Errors are sticky until Reset.
  if (err_) return {0, err_};
  // A zero-length read returns at once, without touching the input.
  if (n == 0) return std::size_t{0};
  InputBuffer& in = s_->in;
  for (;;) {
    // Called with no input too: the context may hold decoded bytes that did not fit.
    std::size_t took = in.size();
    std::size_t got = n;
    const std::size_t rc = LZ4F_decompress(s_->d, p, &got, in.data(), &took, nullptr);
    in.Consume(took);
    if (LZ4F_isError(rc)) {
      // When this call produced bytes, they are returned now and the error comes on the next Read,
      // through the check at the top.
      err_ = LibraryError(rc);  // handed out after the bytes of this call
      return got > 0 ? base::Result<std::size_t>(got) : base::Result<std::size_t>(0, err_);
    }
    // rc is 0 only at a frame's end. A call that moved nothing says nothing new, so midFrame_ is
    // left as it was.
    if (took > 0 || got > 0) midFrame_ = rc != 0;
    if (!infoKnown_ && midFrame_) {
      LZ4F_frameInfo_t info{};
      std::size_t none = 0;
      // With no source bytes, this only queries the header the context has already parsed. Only
      // the first frame's size is taken, because infoKnown_ stays set until Reset.
      if (!LZ4F_isError(LZ4F_getFrameInfo(s_->d, &info, nullptr, &none))) {
        infoKnown_ = true;
        size_ = info.contentSize;
      }
    }
    if (got > 0) return got;
    if (in.size() > 0) {
      // Input is waiting, yet nothing was taken and nothing produced; without this check the loop
      // would spin forever.
      if (took == 0) return Fail(base::New("lz4: decoder made no progress"));
      continue;
    }
    if (!in.Fill()) {
      if (in.error()) return Fail(in.error());
      // The input ended inside a frame.
      if (midFrame_) return Fail(base::ErrUnexpectedEOF());
      // Between frames: a clean end, not stored in err_.
      return {0, base::ErrEOF()};
    }
  }
}

base::Result<std::int64_t> decoder::WriteTo(base::StreamWriter& w) {
  // The buffer is made once and kept across Resets.
  if (!s_->out) s_->out.reset(new char[kCopySize]);
  return base::CopyBuffer(w, *this, s_->out.get(), kCopySize);
}

struct encoder::State {
  LZ4F_cctx* c = nullptr;
  LZ4F_preferences_t prefs = Preferences();
  // The larger of the bound for one 256 KiB block under these preferences and the largest frame
  // header, so that Begin's header and each one-block update fit in out.
  std::size_t outCap = std::max<std::size_t>(LZ4F_compressBound(kBlockSize, &prefs), LZ4F_HEADER_SIZE_MAX);
  std::unique_ptr<char[]> out{new char[outCap]};
  std::unique_ptr<char[]> in;  // ReadFrom's buffer, made on first use
  ~State() { LZ4F_freeCompressionContext(c); }
};

encoder::encoder(base::StreamWriter* w) : s_(std::make_unique<State>()) {
  std::size_t rc = LZ4F_createCompressionContext(&s_->c, LZ4F_VERSION);
  if (LZ4F_isError(rc)) s_->c = nullptr;
  Reset(w);
}

encoder::~encoder() = default;

void encoder::Reset(base::StreamWriter* w) {
  w_ = w ? w : &DevNull();
  // A context that failed to create leaves every later call failing.
  err_ = s_->c ? base::Error() : base::New("lz4: out of memory");
  // The next Write or Close begins a new frame; compressBegin restarts the context and drops what
  // it buffered.
  started_ = false;
  closed_ = false;
}

bool encoder::Emit(std::size_t n) {
  // An update that only buffers its input produces 0 bytes and needs no write.
  if (n == 0) return true;
  if (base::Error err = base::WriteFull(*w_, std::string_view(s_->out.get(), n))) err_ = err;
  return !err_;
}

// Writes the frame header; a new frame drops whatever an unfinished one held.
bool encoder::Begin() {
  if (started_) return true;
  // Set before trying, so a failed Begin is not retried; err_ carries the failure instead.
  started_ = true;
  std::size_t rc = LZ4F_compressBegin(s_->c, s_->out.get(), s_->outCap, &s_->prefs);
  if (LZ4F_isError(rc)) {
    err_ = LibraryError(rc);
    return false;
  }
  return Emit(rc);
}

base::Result<std::size_t> encoder::Write(const char* p, std::size_t n) {
  // Checked before err_, so writing after Close always gives ErrClosedPipe.
  if (closed_) return {0, base::ErrClosedPipe()};
  if (err_) return {0, err_};
  if (!Begin()) return {0, err_};
  for (std::size_t done = 0; done < n;) {
    // At most one block per call, so that the output always fits its buffer.
    const std::size_t k = std::min(n - done, kBlockSize);
    std::size_t rc = LZ4F_compressUpdate(s_->c, s_->out.get(), s_->outCap, p + done, k, nullptr);
    if (LZ4F_isError(rc)) err_ = LibraryError(rc);
    // Returns the bytes of the chunks fully handled before the failure. For n = 600 KiB the chunks
    // are 256, 256 and 88 KiB.
    if (err_ || !Emit(rc)) return {done, err_};
    done += k;
  }
  return n;
}

base::Result<std::int64_t> encoder::ReadFrom(base::Reader& r) {
  if (closed_) return {0, base::ErrClosedPipe()};
  if (!s_->in) s_->in.reset(new char[kCopySize]);
  // Feeds Write, so closing and errors behave as they do there.
  return base::CopyBuffer(*this, r, s_->in.get(), kCopySize);
}

base::Error encoder::Close() {
  if (closed_) return {};
  // Set first, so even a failing Close is not repeated and a second call returns no error.
  closed_ = true;
  // Begin here makes empty input a complete frame.
  if (err_ || !Begin()) return err_;
  // Flushes buffered input and writes the end mark and the content checksum.
  std::size_t rc = LZ4F_compressEnd(s_->c, s_->out.get(), s_->outCap, nullptr);
  if (LZ4F_isError(rc)) return err_ = LibraryError(rc);
  Emit(rc);
  return err_;
}

}  // namespace internal

std::unique_ptr<Decoder> Encoding::NewDecoder(base::Reader* r, DecoderOptions opts) const {
  return std::make_unique<internal::decoder>(r, opts);
}

// Options are dropped; the encoder has a single setting.
std::unique_ptr<Encoder> Encoding::NewEncoder(base::StreamWriter* w, EncoderOptions) const {
  return std::make_unique<internal::encoder>(w);
}

void Init() { RegisterOnce<Encoding>(); }

}  // namespace felsward::encoding::lz4
