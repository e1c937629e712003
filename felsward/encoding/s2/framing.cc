/*
 * Reads and writes the chunked S2 and snappy stream framing, taking the block codec, identifier
 * and error name from a Format record. Reader pulls chunk headers from its source and bounds each
 * length by maxBlock. It decodes or copies a chunk straight into the caller's buffer when it fits,
 * and otherwise into out_, which later Reads drain through pos_ and end_. Writer gathers bytes
 * into blockSize blocks and queues full ones in batch_. WriteBatch encodes them into per-task
 * Buffers, on a Pool when there are several, and Emit writes them in order with the identifier
 * ahead of the first. Both keep a sticky err_ that Reset sets back to the Fail error.
 */
#include "felsward/encoding/s2/framing.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "base/coding.h"
#include "base/quote.h"
#include "felsward/encoding/encoding.h"
#include "felsward/encoding/s2/crc.h"

namespace felsward::encoding::s2 {

// Built once, on the first call, as a function-local static. A savingShift of 5 means a block must
// shrink by more than 1/32 to be stored compressed.
const Format& S2Format() {
  static const Format f{
      .name = "s2",
      .magic = kS2Magic,
      .readsSnappy = true,
      .corrupt = ErrCorrupt,
      .header = ReadBlockHeader,
      .decode = DecodeBlock,
      .maxEncodedLen = [](std::size_t n) { return MaxEncodedLen(n); },
      .encode = EncodeBlock,
      .savingShift = 5,
  };
  return f;
}

// Reallocates only when n exceeds the capacity, so asking for no more keeps both the pointer and
// the bytes; Get(0) therefore returns the current storage, which Read, Write and Flush rely on.
char* Buffer::Get(std::size_t n) {
  if (n > cap_) {
    p_ = std::make_unique_for_overwrite<char[]>(n);
    cap_ = n;
  }
  return p_.get();
}

// Example: with capacity 4096, n 5000 and most 65536, the new capacity is max(5000, min(65536,
// 8192)) = 8192; n wins the max, so it is honoured even above most.
char* Buffer::Grow(std::size_t n, std::size_t keep, std::size_t most) {
  if (n > cap_) {
    std::size_t cap = std::max(n, std::min(most, 2 * cap_));
    auto p = std::make_unique_for_overwrite<char[]>(cap);
    if (keep > 0) std::memcpy(p.get(), p_.get(), keep);
    p_ = std::move(p);
    cap_ = cap;
  }
  return p_.get();
}

namespace {
// Goes through unsigned char so that bytes above 0x7f do not sign-extend into the higher bits.
inline std::size_t Load24(const char* p) {
  auto b = [&](int i) { return static_cast<std::size_t>(static_cast<unsigned char>(p[i])); };
  return b(0) | b(1) << 8 | b(2) << 16;
}
// Low byte first, and bits above 24 are dropped; e.g. 262149 becomes 0x05, 0x00, 0x04.
inline void Store24(char* p, std::size_t v) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
  p[2] = static_cast<char>(v >> 16);
}
}  // namespace

Reader::Reader(const Format& f, base::Reader* r, std::size_t maxBlock) : f_(&f), maxBlock_(maxBlock) { Reset(r); }

// Buffered output is discarded. err_ goes back to the Fail error, which is empty when Fail was
// never called, so a read error on the previous stream does not carry over.
void Reader::Reset(base::Reader* r) {
  r_ = r ? r : &DevNull();
  pos_ = end_ = 0;
  started_ = false;
  err_ = failed_;
}

// failed_ outlives Reset, and setting err_ too makes the error apply at once.
void Reader::Fail(base::Error err) {
  failed_ = err;
  err_ = std::move(err);
}

template <class... A>
base::Error Reader::Corrupt(fmt::format_string<A...> f, A&&... args) const {
  // Each text starts with the format's corrupt error wrapped, which is how callers match these
  // errors with err.Is(ErrCorrupt()).
  return base::Errorf("{}: {}", base::Wrap(f_->corrupt()), fmt::format(f, std::forward<A>(args)...));
}

// Buffered bytes are served first, and only a drained out_ fetches another chunk. A chunk decoded
// straight into buf returns its size without touching pos_ or end_; otherwise NextChunk returned 0
// after filling out_. End of stream is returned but not stored, so a later Read asks the source
// again, while any other error sticks in err_.
base::Result<std::size_t> Reader::Read(char* buf, std::size_t n) {
  if (err_) return {0, err_};
  if (n == 0) return 0;
  if (pos_ == end_) {
    auto [direct, err] = NextChunk(buf, n);
    if (err) {
      if (err != base::ErrEOF()) err_ = err;
      return {0, err};
    }
    if (direct > 0) return direct;
  }
  std::size_t k = std::min(n, end_ - pos_);
  std::memcpy(buf, out_.Get(0) + pos_, k);
  pos_ += k;
  return k;
}

base::Error Reader::ReadBody(char* dst, std::size_t len, std::size_t chunkLen) {
  // With both bounds equal to len, this yields the whole body or an error.
  auto [got, err] = base::ReadAtLeast(*r_, dst, len, len);
  if (!err) return {};
  // Running out inside a body is a cut-off chunk, whichever EOF the source reports; the text names
  // the chunk's length, e.g. "chunk of 7 bytes cut off".
  if (err.Is(base::ErrEOF()) || err.Is(base::ErrUnexpectedEOF())) {
    return base::Errorf("{}: chunk of {} bytes cut off: {}", f_->name, chunkLen, base::Wrap(base::ErrUnexpectedEOF()));
  }
  return err;
}

base::Error Reader::Skip(std::size_t len) {
  // A skippable chunk of up to 2^24-1 bytes is discarded through a 64 KiB scratch, so it needs no
  // buffer of its own size; in_ is free to reuse because its content never outlives one chunk.
  constexpr std::size_t kPiece = 64 << 10;
  char* scratch = in_.Get(std::min(len, kPiece));
  for (std::size_t left = len; left > 0;) {
    std::size_t k = std::min(left, kPiece);
    if (auto err = ReadBody(scratch, k, len)) return err;
    left -= k;
  }
  return {};
}

base::Error Reader::Check(std::string_view data, std::uint32_t want) {
  // The checksum covers the uncompressed bytes.
  std::uint32_t got = MaskedCrc32c(data);
  if (got == want) return {};
  return Corrupt("checksum 0x{:08x} of a chunk's {} bytes is not the 0x{:08x} it carries", got, data.size(), want);
}

base::Result<std::size_t> Reader::NextChunk(char* buf, std::size_t n) {
  // Loops past identifiers, skippable chunks and empty blocks, so it returns only with data, the
  // end or an error.
  for (;;) {
    char hdr[kChunkHeaderLen];
    auto [got, err] = base::ReadAtLeast(*r_, hdr, sizeof hdr, sizeof hdr);
    if (err) {
      // The end between chunks is the end of the stream, also of an empty one.
      if (err.Is(base::ErrEOF())) return {0, err};
      // A header that starts but does not finish, e.g. 2 of its 4 bytes, is a truncation, not the
      // end.
      if (err.Is(base::ErrUnexpectedEOF())) {
        return base::Errorf("{}: chunk header cut off after {} bytes: {}", f_->name, got,
                            base::Wrap(base::ErrUnexpectedEOF()));
      }
      return err;
    }
    const unsigned char type = static_cast<unsigned char>(hdr[0]);
    const std::size_t len = Load24(hdr + 1);
    // started_ stays set until Reset, so later identifiers are taken as joined streams.
    if (!started_ && type != kChunkStreamIdentifier) {
      return Corrupt("stream starts with a chunk of type 0x{:02x}, not a stream identifier", type);
    }
    switch (type) {
      case kChunkStreamIdentifier: {
        char magic[16];
        // The length must equal the magic's before the body is read into magic.
        if (len != f_->magic.size()) return Corrupt("stream identifier of {} bytes, not {}", len, f_->magic.size());
        if (auto e = ReadBody(magic, len, len)) return e;
        std::string_view m(magic, len);
        if (m != f_->magic && !(f_->readsSnappy && m == kSnappyMagic)) {
          return Corrupt("stream identifier {} is not {}", base::Quote(m), base::Quote(f_->magic));
        }
        started_ = true;
        continue;
      }
      case kChunkCompressed: {
        // The body is a 4-byte checksum plus a block of at least one byte, and at most the largest
        // encoding of a maxBlock-byte block; for 256 KiB blocks the tests expect 5 to 305870.
        const std::size_t most = kChecksumLen + f_->maxEncodedLen(maxBlock_);
        if (len < kChecksumLen + 1 || len > most) {
          return Corrupt("compressed chunk of {} bytes, outside 5 to {} for blocks of at most {} bytes", len, most,
                         maxBlock_);
        }
        char* in = in_.Get(len);
        if (auto e = ReadBody(in, len, len)) return e;
        std::string_view block(in + kChecksumLen, len - kChecksumLen);
        auto [h, herr] = f_->header(block);
        if (herr) return herr;
        // The decoded length is bounded before any buffer is sized from it, so a header cannot
        // force a large allocation.
        if (h.decodedLen > maxBlock_) {
          return Corrupt("block decodes to {} bytes, more than the maximum of {}", h.decodedLen, maxBlock_);
        }
        char* dst = h.decodedLen <= n ? buf : out_.Get(h.decodedLen);
        if (auto e = f_->decode(block, dst, h.decodedLen)) return e;
        // The checksum is the body's first 4 bytes, and it is checked against the decoded bytes.
        if (auto e = Check({dst, h.decodedLen}, base::coding::LoadFixed32(in))) return e;
        // Returning 0 with nothing buffered would make Read report 0 bytes and no error, so an
        // empty block moves on to the next chunk instead.
        if (h.decodedLen == 0) continue;
        if (dst == buf) return h.decodedLen;
        // A return of 0 tells Read the data waits in out_ between pos_ and end_.
        pos_ = 0;
        end_ = h.decodedLen;
        return 0;
      }
      case kChunkUncompressed: {
        // With maxBlock 262144, lengths 4 to 262148 pass. The first test keeps len - kChecksumLen
        // from wrapping below zero.
        if (len < kChecksumLen || len - kChecksumLen > maxBlock_) {
          return Corrupt("uncompressed chunk of {} bytes, outside 4 to {} for blocks of at most {} bytes", len,
                         kChecksumLen + maxBlock_, maxBlock_);
        }
        // The checksum is read on its own so the data can land in dst with no copy.
        char crc[kChecksumLen];
        if (auto e = ReadBody(crc, sizeof crc, len)) return e;
        const std::size_t dlen = len - kChecksumLen;
        char* dst = dlen <= n ? buf : out_.Get(dlen);
        if (auto e = ReadBody(dst, dlen, len)) return e;
        if (auto e = Check({dst, dlen}, base::coding::LoadFixed32(crc))) return e;
        if (dlen == 0) continue;
        if (dst == buf) return dlen;
        pos_ = 0;
        end_ = dlen;
        return 0;
      }
      default:
        // 0xff was handled above, so 0x80 to 0xfe are skipped and 0x02 to 0x7f are rejected.
        if (type < 0x80) return Corrupt("chunk type 0x{:02x} is reserved and cannot be skipped", type);
        if (auto e = Skip(len)) return e;
        continue;
    }
  }
}

// Runs batches of jobs on the caller's task and threads of its own, which live until the
// pool is destroyed.
class Writer::Pool {
 public:
  explicit Pool(std::size_t tasks) {
    // Starts tasks - 1 threads; the caller is the remaining task, since Run calls Take itself.
    for (std::size_t i = 1; i < tasks; i++) threads_.emplace_back([this] { Work(); });
  }
  ~Pool() {
    {
      // stop_ is set under mu_ so a Work about to wait on wake_ cannot miss it; clearing the
      // jthreads joins them.
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // joins
  }

  // Runs job(i) for every i below count; returns when all have run.
  void Run(std::size_t count, const std::function<void(std::size_t)>& job) {
    {
      std::lock_guard lock(mu_);
      // Bumping generation_ wakes each Work once per batch, even when job and count repeat.
      job_ = &job;
      count_ = count;
      next_ = finished_ = 0;
      generation_++;
    }
    wake_.notify_all();
    // The caller takes jobs too, then waits for finished_, which also counts jobs still running on
    // other threads.
    Take();
    std::unique_lock lock(mu_);
    done_.wait(lock, [&] { return finished_ == count_; });
    // A worker that wakes late finds job_ null and returns, rather than calling a job owned by
    // Run's caller.
    job_ = nullptr;
  }

 private:
  void Work() {
    // seen is the last batch this thread joined, so it joins each batch once; it may find nothing
    // left if the other tasks took every job.
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
      }
      Take();
    }
  }
  // Runs jobs of the current batch until none is left.
  void Take() {
    for (;;) {
      std::size_t i;
      const std::function<void(std::size_t)>* job;
      {
        std::lock_guard lock(mu_);
        // Each index is claimed under the lock and run outside it, so every i runs exactly once
        // while jobs run in parallel.
        if (job_ == nullptr || next_ == count_) return;
        i = next_++;
        job = job_;
      }
      (*job)(i);
      std::lock_guard lock(mu_);
      // Only the last job to finish notifies done_.
      if (++finished_ == count_) done_.notify_one();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t count_ = 0, next_ = 0, finished_ = 0;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  std::vector<std::jthread> threads_;
};

namespace {
// Room for an identifier chunk: a 4-byte header and a 6-byte magic. kHead, a data chunk's header
// plus its checksum, is 8 bytes.
constexpr std::size_t kIdentifierLen = kChunkHeaderLen + 6;
constexpr std::size_t kHead = kChunkHeaderLen + kChecksumLen;
}  // namespace

Writer::Writer(const Format& f, base::StreamWriter* w, std::size_t blockSize, Level level, int concurrency)
    : f_(&f), blockSize_(blockSize), level_(level), concurrency_(static_cast<std::size_t>(std::max(concurrency, 1))) {
  Reset(w);
}

Writer::~Writer() = default;

// The pool, buffers and Fail error survive; clearing closed_ lets a closed writer start a new
// stream.
void Writer::Reset(base::StreamWriter* w) {
  w_ = w ? w : &DevNull();
  filled_ = 0;
  batch_.clear();
  started_ = closed_ = false;
  err_ = failed_;
}

void Writer::Fail(base::Error err) {
  failed_ = err;
  err_ = std::move(err);
}

Writer::Chunk Writer::EncodeChunk(std::string_view data, Buffer& out) const {
  // out is laid out as room for an identifier, the 4-byte header, the checksum of the uncompressed
  // data, then the encoded block. For 4096 bytes, the block stays compressed only if it is shorter
  // than 4096 - 128 = 3968 bytes.
  char* head = out.Get(kIdentifierLen + kHead + f_->maxEncodedLen(data.size())) + kIdentifierLen;
  base::coding::StoreFixed32(head + kChunkHeaderLen, MaskedCrc32c(data));
  std::size_t blen = f_->encode(head + kHead, data, level_);
  if (blen < data.size() - (data.size() >> f_->savingShift)) {
    head[0] = static_cast<char>(kChunkCompressed);
    Store24(head + 1, kChecksumLen + blen);
    return {{head, kHead + blen}, {}};
  }
  // Bytes that do not compress go out from where they are, after the chunk's head.
  head[0] = static_cast<char>(kChunkUncompressed);
  Store24(head + 1, kChecksumLen + data.size());
  // head covers only header and checksum, and data still points at the input, so those bytes must
  // stay unchanged until Emit.
  return {{head, kHead}, data};
}

base::Error Writer::Emit(Chunk chunk) {
  std::string_view head = chunk.head;
  if (!started_) {
    // EncodeChunk left the room in front of the head.
    char* p = const_cast<char*>(head.data()) - kIdentifierLen;
    p[0] = static_cast<char>(kChunkStreamIdentifier);
    Store24(p + 1, f_->magic.size());
    std::memcpy(p + 4, f_->magic.data(), f_->magic.size());
    head = {p, head.size() + kIdentifierLen};
  }
  // err_ takes the write's result, so a failed write sticks for every later call.
  started_ = true;
  err_ = base::WriteFull(*w_, head);
  if (!err_ && !chunk.data.empty()) err_ = base::WriteFull(*w_, chunk.data);
  return err_;
}

base::Error Writer::WriteBatch() {
  const std::size_t n = batch_.size();
  // add writes the batch once it reaches concurrency_, and Flush adds one block to an empty batch,
  // so n never exceeds concurrency_ and outs_[i] exists for each i.
  if (outs_.size() < std::min(n, concurrency_)) outs_.resize(std::min(n, concurrency_));
  base::Error err;
  if (n == 1) {
    err = Emit(EncodeChunk(batch_[0], outs_[0]));
  } else if (n > 1) {
    // Made lazily, so a writer that never batches several blocks starts no threads.
    if (!pool_) pool_ = std::make_unique<Pool>(concurrency_);
    std::vector<Chunk> chunks(n);
    pool_->Run(n, [&](std::size_t i) { chunks[i] = EncodeChunk(batch_[i], outs_[i]); });
    // Chunks are encoded in parallel but emitted in index order, stopping at the first error.
    for (std::size_t i = 0; i < n && !err; i++) err = Emit(chunks[i]);
  }
  batch_.clear();
  return err;
}

base::Result<std::size_t> Writer::Write(const char* p, std::size_t n) {
  if (err_) return {0, err_};
  if (closed_) return {0, base::Errorf("{}: write after Close: {}", f_->name, base::Wrap(base::ErrClosedPipe()))};
  // The bytes of this call taken so far, and those of them in chunks written or held.
  std::size_t done = 0, committed = 0;
  // committed advances only after a batch is written, so on error the count covers only bytes
  // whose chunks reached the stream.
  auto add = [&](std::string_view block) {
    batch_.push_back(block);
    if (batch_.size() < concurrency_) return base::Error();
    base::Error err = WriteBatch();
    if (!err) committed = done;
    return err;
  };
  if (filled_ > 0) {
    // Example: blockSize 4096, filled_ 3000 and n 5000 use 1096 bytes to complete the held block,
    // leaving 3904 for the loop below.
    std::size_t k = std::min(blockSize_ - filled_, n);
    std::memcpy(in_.Grow(filled_ + k, filled_, blockSize_) + filled_, p, k);
    filled_ += k;
    done = k;
    if (filled_ < blockSize_) return n;
    filled_ = 0;
    // The queued view points into in_, which is not reallocated until WriteBatch has written it;
    // the Grow below comes after that.
    if (auto err = add({in_.Get(0), blockSize_})) return {committed, err};
  }
  // Whole blocks go straight from the caller's bytes.
  while (n - done >= blockSize_) {
    done += blockSize_;
    if (auto err = add({p + done - blockSize_, blockSize_})) return {committed, err};
  }
  // Views in the batch may point into p, which the caller may reuse after the call, so nothing is
  // left queued on return.
  if (auto err = WriteBatch()) return {committed, err};
  if (done < n) {
    // Fewer than blockSize bytes remain.
    std::memcpy(in_.Grow(n - done, 0, blockSize_), p + done, n - done);
    filled_ = n - done;
  }
  return n;
}

base::Error Writer::Flush() {
  if (err_) return err_;
  if (closed_) return base::Errorf("{}: flush after Close: {}", f_->name, base::Wrap(base::ErrClosedPipe()));
  // Nothing held means nothing is written, not even the identifier.
  if (filled_ == 0) return {};
  batch_.emplace_back(in_.Get(0), filled_);
  filled_ = 0;
  return WriteBatch();
}

base::Error Writer::Close() {
  if (closed_) return {};
  base::Error err = Flush();
  // closed_ is set even when Flush fails, so a second Close returns no error; resetting the pool
  // joins its threads.
  closed_ = true;
  pool_.reset();
  return err;
}

}  // namespace felsward::encoding::s2
