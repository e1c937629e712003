// A run of bytes that grows without a second copy beside it, for input of unknown
// length (a reply read to its end, a stream decoder's window).
//
//   base::ByteBuffer b;
//   if (base::Error err = b.Reserve(b.Grown(), held)) ...   // ErrOutOfMemory()
//
// Buffers below 2 MiB live on the heap, whose memory the next buffer reuses without
// faulting pages in again; growing one copies it. Larger ones live in a mapping of
// their own, which the system grows in place or moves without copying, so that a large
// buffer never has its old and new forms side by side, and which starts on a huge-page
// boundary with huge pages advised, so that filling it faults a few times rather than
// once per page. A buffer that cannot grow is an error, not an exception. Not
// thread-safe; movable, not copyable.
#pragma once

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "base/error.h"

namespace base {

const Error& ErrOutOfMemory();  // "out of memory", made at start-up (base::Init)

// The error that make() returns, for a lack of memory where there may be none left even
// for its text: ErrOutOfMemory() itself then. Never throws.
template <class Make>
Error OutOfMemoryError(Make make) noexcept {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    return ErrOutOfMemory();
  }
}

class ByteBuffer {
 public:
  static constexpr std::size_t kMapFrom = std::size_t{2} << 20;

  // mapFrom: the capacity from which the bytes live in a mapping (tests make it small).
  explicit ByteBuffer(std::size_t mapFrom = kMapFrom) : mapFrom_(mapFrom) {}
  ~ByteBuffer() { Reset(); }
  ByteBuffer(ByteBuffer&& o) noexcept { *this = std::move(o); }
  ByteBuffer& operator=(ByteBuffer&& o) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t capacity() const { return cap_; }

  // Makes the capacity at least n, keeping the first keep bytes (keep <= capacity()).
  // ErrOutOfMemory() when the memory cannot be had; the buffer is unchanged then.
  Error Reserve(std::size_t n, std::size_t keep);

  // Makes room for n more bytes after the first used ones, which are kept: the capacity
  // grows to Grown(), or to used + n where that is more. For text appended piece by piece.
  Error Room(std::size_t used, std::size_t n);

  // The capacity to grow to next: twice the present one while on the heap, then half
  // again as much, so that room not yet filled stays below half of what is held.
  std::size_t Grown() const;

  // Gives the memory under the bytes [from, to) back to the system while the rest
  // stays: for a buffer that is copied out piece by piece. Those bytes are lost. Only a
  // mapped buffer gives anything back, and only whole pages.
  void Discard(std::size_t from, std::size_t to);

  // Frees the bytes; the capacity becomes 0.
  void Reset();

 private:
  std::size_t mapFrom_;
  char* data_ = nullptr;
  std::size_t cap_ = 0;
  bool mapped_ = false;
};

// A growable array of trivially copyable values whose bytes are a ByteBuffer's: for the
// large index lists made from a reply, which then grow without a copy once mapped and
// fault their memory in huge pages. push_back throws std::bad_alloc, as a vector's does.
template <class T>
  requires std::is_trivially_copyable_v<T> && (alignof(T) <= alignof(std::max_align_t))
class PodArray {
 public:
  // Mapped from a quarter of a mebibyte: such a list then grows by remapping.
  static constexpr std::size_t kMapFrom = std::size_t{256} << 10;

  PodArray() = default;
  PodArray(PodArray&& o) noexcept : bytes_(std::move(o.bytes_)), size_(std::exchange(o.size_, 0)) {}
  PodArray& operator=(PodArray&& o) noexcept {
    bytes_ = std::move(o.bytes_);
    size_ = std::exchange(o.size_, 0);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return reinterpret_cast<T*>(bytes_.data()); }
  const T* data() const { return reinterpret_cast<const T*>(bytes_.data()); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }

  void push_back(const T& v) {
    const T copy = v;  // v may be one of the values, which growing moves
    if (bytes_.capacity() - size_ * sizeof(T) < sizeof(T)) grow(1);
    std::memcpy(bytes_.data() + size_ * sizeof(T), &copy, sizeof(T));
    ++size_;
  }
  // Room for n values in all.
  void reserve(std::size_t n) {
    if (n > size_) grow(n - size_);
  }
  // No values; the memory is given back.
  void Reset() {
    bytes_.Reset();
    size_ = 0;
  }

 private:
  void grow(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T) - size_ ||
        bytes_.Room(size_ * sizeof(T), n * sizeof(T))) {
      throw std::bad_alloc();
    }
  }

  ByteBuffer bytes_{kMapFrom};
  std::size_t size_ = 0;
};

}  // namespace base
