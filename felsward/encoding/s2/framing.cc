#include "felsward/encoding/s2/framing.h"

#include <algorithm>
#include <cstring>

#include "base/coding.h"
#include "base/quote.h"
#include "felsward/encoding/encoding.h"
#include "felsward/encoding/s2/crc.h"

namespace felsward::encoding::s2 {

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

char* Buffer::Get(std::size_t n) {
  if (n > cap_) {
    p_ = std::make_unique_for_overwrite<char[]>(n);
    cap_ = n;
  }
  return p_.get();
}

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
inline std::size_t Load24(const char* p) {
  auto b = [&](int i) { return static_cast<std::size_t>(static_cast<unsigned char>(p[i])); };
  return b(0) | b(1) << 8 | b(2) << 16;
}
inline void Store24(char* p, std::size_t v) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
  p[2] = static_cast<char>(v >> 16);
}
}  // namespace

Reader::Reader(const Format& f, base::Reader* r, std::size_t maxBlock) : f_(&f), maxBlock_(maxBlock) { Reset(r); }

void Reader::Reset(base::Reader* r) {
  r_ = r ? r : &DevNull();
  pos_ = end_ = 0;
  started_ = false;
  err_ = failed_;
}

void Reader::Fail(base::Error err) {
  failed_ = err;
  err_ = std::move(err);
}

template <class... A>
base::Error Reader::Corrupt(fmt::format_string<A...> f, A&&... args) const {
  return base::Errorf("{}: {}", base::Wrap(f_->corrupt()), fmt::format(f, std::forward<A>(args)...));
}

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
  auto [got, err] = base::ReadAtLeast(*r_, dst, len, len);
  if (!err) return {};
  if (err.Is(base::ErrEOF()) || err.Is(base::ErrUnexpectedEOF())) {
    return base::Errorf("{}: chunk of {} bytes cut off: {}", f_->name, chunkLen, base::Wrap(base::ErrUnexpectedEOF()));
  }
  return err;
}

base::Error Reader::Skip(std::size_t len) {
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
  std::uint32_t got = MaskedCrc32c(data);
  if (got == want) return {};
  return Corrupt("checksum 0x{:08x} of a chunk's {} bytes is not the 0x{:08x} it carries", got, data.size(), want);
}

base::Result<std::size_t> Reader::NextChunk(char* buf, std::size_t n) {
  for (;;) {
    char hdr[kChunkHeaderLen];
    auto [got, err] = base::ReadAtLeast(*r_, hdr, sizeof hdr, sizeof hdr);
    if (err) {
      // The end between chunks is the end of the stream, also of an empty one.
      if (err.Is(base::ErrEOF())) return {0, err};
      if (err.Is(base::ErrUnexpectedEOF())) {
        return base::Errorf("{}: chunk header cut off after {} bytes: {}", f_->name, got,
                            base::Wrap(base::ErrUnexpectedEOF()));
      }
      return err;
    }
    const unsigned char type = static_cast<unsigned char>(hdr[0]);
    const std::size_t len = Load24(hdr + 1);
    if (!started_ && type != kChunkStreamIdentifier) {
      return Corrupt("stream starts with a chunk of type 0x{:02x}, not a stream identifier", type);
    }
    switch (type) {
      case kChunkStreamIdentifier: {
        char magic[16];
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
        if (h.decodedLen > maxBlock_) {
          return Corrupt("block decodes to {} bytes, more than the maximum of {}", h.decodedLen, maxBlock_);
        }
        char* dst = h.decodedLen <= n ? buf : out_.Get(h.decodedLen);
        if (auto e = f_->decode(block, dst, h.decodedLen)) return e;
        if (auto e = Check({dst, h.decodedLen}, base::coding::LoadFixed32(in))) return e;
        if (h.decodedLen == 0) continue;
        if (dst == buf) return h.decodedLen;
        pos_ = 0;
        end_ = h.decodedLen;
        return 0;
      }
      case kChunkUncompressed: {
        if (len < kChecksumLen || len - kChecksumLen > maxBlock_) {
          return Corrupt("uncompressed chunk of {} bytes, outside 4 to {} for blocks of at most {} bytes", len,
                         kChecksumLen + maxBlock_, maxBlock_);
        }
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
        if (type < 0x80) return Corrupt("chunk type 0x{:02x} is reserved and cannot be skipped", type);
        if (auto e = Skip(len)) return e;
        continue;
    }
  }
}

Writer::Writer(const Format& f, base::StreamWriter* w, std::size_t blockSize, Level level)
    : f_(&f), blockSize_(blockSize), level_(level) {
  Reset(w);
}

void Writer::Reset(base::StreamWriter* w) {
  w_ = w ? w : &DevNull();
  filled_ = 0;
  started_ = closed_ = false;
  err_ = failed_;
}

void Writer::Fail(base::Error err) {
  failed_ = err;
  err_ = std::move(err);
}

base::Error Writer::WriteBlock(std::string_view data) {
  constexpr std::size_t kIdentifierLen = kChunkHeaderLen + 6;
  constexpr std::size_t kHead = kChunkHeaderLen + kChecksumLen;
  char* out = out_.Get(kIdentifierLen + kHead + std::max(f_->maxEncodedLen(data.size()), data.size()));
  char* p = out;
  if (!started_) {
    *p++ = static_cast<char>(kChunkStreamIdentifier);
    Store24(p, f_->magic.size());
    std::memcpy(p + 3, f_->magic.data(), f_->magic.size());
    p += 3 + f_->magic.size();
  }
  char* head = p;
  base::coding::StoreFixed32(head + kChunkHeaderLen, MaskedCrc32c(data));
  std::size_t blen = f_->encode(head + kHead, data, level_);
  if (blen < data.size() - (data.size() >> f_->savingShift)) {
    head[0] = static_cast<char>(kChunkCompressed);
  } else {
    head[0] = static_cast<char>(kChunkUncompressed);
    std::memcpy(head + kHead, data.data(), data.size());
    blen = data.size();
  }
  Store24(head + 1, kChecksumLen + blen);
  err_ = base::WriteFull(*w_, std::string_view(out, static_cast<std::size_t>(head + kHead + blen - out)));
  started_ = true;
  return err_;
}

base::Result<std::size_t> Writer::Write(const char* p, std::size_t n) {
  if (err_) return {0, err_};
  if (closed_) return {0, base::Errorf("{}: write after Close: {}", f_->name, base::Wrap(base::ErrClosedPipe()))};
  std::size_t done = 0;
  while (done < n) {
    if (filled_ == 0 && n - done >= blockSize_) {
      // Whole blocks go straight from the caller's bytes.
      if (auto err = WriteBlock({p + done, blockSize_})) return {done, err};
      done += blockSize_;
      continue;
    }
    std::size_t k = std::min(blockSize_ - filled_, n - done);
    std::memcpy(in_.Grow(filled_ + k, filled_, blockSize_) + filled_, p + done, k);
    filled_ += k;
    if (filled_ == blockSize_) {
      filled_ = 0;
      if (auto err = WriteBlock({in_.Get(0), blockSize_})) return {done, err};
    }
    done += k;
  }
  return n;
}

base::Error Writer::Flush() {
  if (err_) return err_;
  if (closed_) return base::Errorf("{}: flush after Close: {}", f_->name, base::Wrap(base::ErrClosedPipe()));
  if (filled_ == 0) return {};
  std::size_t n = filled_;
  filled_ = 0;
  return WriteBlock({in_.Get(0), n});
}

base::Error Writer::Close() {
  if (closed_) return {};
  base::Error err = Flush();
  closed_ = true;
  return err;
}

}  // namespace felsward::encoding::s2
