// A run of bytes that grows without a second copy beside it, for input of unknown
// length (a reply read to its end, a stream decoder's window).
//
//   base::ByteBuffer b;
//   if (base::Error err = b.Reserve(b.Grown(b.capacity()), held)) ... // ErrOutOfMemory()
//
// Small buffers live on the heap. From 1 MiB on the bytes live in a mapping of their
// own, which the system grows in place or moves without copying: growing never holds
// the old and the new buffer side by side, and a buffer that cannot grow is an error,
// not an exception. Not thread-safe; movable, not copyable.
#pragma once

#include <cstddef>
#include <utility>

#include "base/error.h"

namespace base {

const Error& ErrOutOfMemory();  // "out of memory"

class ByteBuffer {
 public:
  ByteBuffer() = default;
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

  // The capacity that follows cap as a buffer grows: twice while small, then by half
  // again, so that room not yet filled stays below half of what is held.
  static std::size_t Grown(std::size_t cap);

  // Gives the memory under the bytes [from, to) back to the system while the rest
  // stays: for a buffer that is copied out piece by piece. Those bytes are lost. Only a
  // mapped buffer gives anything back, and only whole pages.
  void Discard(std::size_t from, std::size_t to);

  // Frees the bytes; the capacity becomes 0.
  void Reset();

 private:
  char* data_ = nullptr;
  std::size_t cap_ = 0;
  bool mapped_ = false;
};

}  // namespace base
