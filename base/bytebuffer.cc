#include "base/bytebuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace base {
namespace {

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// n rounded up to whole pages; 0 when that does not fit in a size_t.
std::size_t WholePages(std::size_t n) {
  std::size_t page = PageSize();
  if (n > std::numeric_limits<std::size_t>::max() - (page - 1)) return 0;
  return (n + page - 1) / page * page;
}

}  // namespace

const Error& ErrOutOfMemory() {
  static const Error e = New("out of memory");
  return e;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& o) noexcept {
  if (this != &o) {
    Reset();
    mapFrom_ = o.mapFrom_;
    data_ = std::exchange(o.data_, nullptr);
    cap_ = std::exchange(o.cap_, 0);
    mapped_ = std::exchange(o.mapped_, false);
  }
  return *this;
}

std::size_t ByteBuffer::Grown() const {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (cap_ < mapFrom_) return cap_ == 0 ? 4096 : cap_ * 2;
  return cap_ > kMax / 3 * 2 ? kMax : cap_ + cap_ / 2;
}

Error ByteBuffer::Reserve(std::size_t n, std::size_t keep) {
  if (n <= cap_) return {};
  if (n < mapFrom_) {
    void* p = std::malloc(n);
    if (p == nullptr) return ErrOutOfMemory();
    if (keep > 0) std::memcpy(p, data_, keep);
    std::free(data_);
    data_ = static_cast<char*>(p);
    cap_ = n;
    return {};
  }
  std::size_t size = WholePages(n);
  if (size == 0) return ErrOutOfMemory();
  void* p = mapped_ ? mremap(data_, cap_, size, MREMAP_MAYMOVE)
                    : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return ErrOutOfMemory();
  if (!mapped_) {
    if (keep > 0) std::memcpy(p, data_, keep);
    std::free(data_);
    mapped_ = true;
  }
  data_ = static_cast<char*>(p);
  cap_ = size;
  return {};
}

Error ByteBuffer::Room(std::size_t used, std::size_t n) {
  if (n <= cap_ - used) return {};
  if (n > std::numeric_limits<std::size_t>::max() - used) return ErrOutOfMemory();
  return Reserve(std::max(Grown(), used + n), used);
}

void ByteBuffer::Discard(std::size_t from, std::size_t to) {
  if (!mapped_) return;
  const std::size_t page = PageSize();
  std::size_t first = (from + page - 1) / page * page, last = std::min(to, cap_) / page * page;
  if (first < last) madvise(data_ + first, last - first, MADV_DONTNEED);
}

void ByteBuffer::Reset() {
  if (mapped_) munmap(data_, cap_);
  else std::free(data_);
  data_ = nullptr;
  cap_ = 0;
  mapped_ = false;
}

}  // namespace base
