/*
 * Implements BytesReader, an in-memory body with a position that Read, ReadByte, UnreadByte, Seek
 * and WriteTo move while ReadAt leaves it alone, and ReadAll, which drains any Reader into a
 * growing ByteBuffer and then copies it into a string piece by piece.
 */
#include "base/http/message.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/bytebuffer.h"

namespace base::http {

Result<std::size_t> BytesReader::Read(char* buf, std::size_t n) {
  // The position may lie past the end after Seek, so ">=" rather than "==" decides the end.
  if (pos_ >= data_.size()) return Result<std::size_t>(0, ErrEOF());
  std::size_t k = std::min(n, data_.size() - pos_);
  if (k > 0) std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

Result<std::size_t> BytesReader::ReadAt(char* buf, std::size_t n, std::int64_t off) const {
  if (off < 0) return New("bytes.Reader.ReadAt: negative offset");
  if (static_cast<std::uint64_t>(off) >= data_.size()) return Result<std::size_t>(0, ErrEOF());
  auto start = static_cast<std::size_t>(off);
  std::size_t k = std::min(n, data_.size() - start);
  if (k > 0) std::memcpy(buf, data_.data() + start, k);
  // Unlike Read, a short ReadAt reports ErrEOF together with the bytes it did copy: 5 bytes at
  // offset 8 of 10 give 2 and ErrEOF.
  if (k < n) return Result<std::size_t>(k, ErrEOF());
  return k;
}

Result<char> BytesReader::ReadByte() {
  if (pos_ >= data_.size()) return Result<char>(0, ErrEOF());
  return data_[pos_++];
}

Error BytesReader::UnreadByte() {
  if (pos_ == 0) return New("bytes.Reader.UnreadByte: at beginning of slice");
  pos_--;
  return {};
}

Result<std::int64_t> BytesReader::Seek(std::int64_t offset, int whence) {
  std::int64_t base = 0;
  switch (whence) {
    case 0:
      base = 0;
      break;
    case 1:
      base = static_cast<std::int64_t>(pos_);
      break;
    case 2:
      base = Size();
      break;
    default:
      return New("bytes.Reader.Seek: invalid whence");
  }
  // The bound is checked before adding, so base + offset cannot overflow for a positive offset;
  // whence 2 with offset -3 on 10 bytes gives 7.
  if ((offset > 0 && base > INT64_MAX - offset)) return New("bytes.Reader.Seek: position out of range");
  std::int64_t abs = base + offset;
  if (abs < 0) return New("bytes.Reader.Seek: negative position");
  // A position past the end is allowed; reads there give ErrEOF().
  pos_ = static_cast<std::uint64_t>(abs);
  return abs;
}

Result<std::int64_t> BytesReader::WriteTo(Writer& w) {
  if (pos_ >= data_.size()) return std::int64_t{0};
  std::string_view rest = std::string_view(data_).substr(pos_);
  w.Write(rest);
  pos_ = data_.size();
  return static_cast<std::int64_t>(rest.size());
}

void BytesReader::Reset(std::string data) {
  data_ = std::move(data);
  pos_ = 0;
}

std::int64_t BytesReader::Len() const {
  return pos_ >= data_.size() ? 0 : static_cast<std::int64_t>(data_.size() - pos_);
}

Result<std::string> ReadAll(Reader& r) {
  constexpr std::size_t kRead = 16 * 1024;
  ByteBuffer buf;
  std::size_t len = 0;
  Error err;
  for (;;) {
    // More room is reserved only when fewer than kRead bytes are free; the new size is the larger
    // of buf.Grown() and len + kRead, so each Read is offered at least kRead bytes.
    if (buf.capacity() - len < kRead) {
      if (Error g = buf.Reserve(std::max(buf.Grown(), len + kRead), len)) {
        return OutOfMemoryError([&] { return Errorf("reading more than {} bytes: {}", len, Wrap(g)); });
      }
    }
    auto [n, e] = r.Read(buf.data() + len, buf.capacity() - len);
    len += n;
    if (e) {
      // ErrEOF ends the loop as success; any other error is kept and returned with the bytes read
      // before it.
      if (!e.Is(ErrEOF())) err = e;
      break;
    }
  }
  // Copied out a piece at a time, each piece's memory given back once copied, so that
  // the text and the buffer are never both whole at once.
  std::string out;
  try {
    out.reserve(len);
  } catch (const std::bad_alloc&) {
    return OutOfMemoryError([&] { return Errorf("reading more than {} bytes: {}", len, Wrap(ErrOutOfMemory())); });
  }
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (std::size_t off = 0; off < len; off += kPiece) {
    std::size_t k = std::min(kPiece, len - off);
    out.append(buf.data() + off, k);
    buf.Discard(off, off + k);
  }
  return Result<std::string>(std::move(out), err);
}

}  // namespace base::http
