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

// The size of a huge page on x86-64 and arm64 with 4 KiB pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A new mapping of size bytes (whole pages). One of a huge page or more starts on a
// huge-page boundary and is advised to be backed by huge pages where the system does
// that on request: a large reply is then faulted in a few times rather than once per
// page, which is most of what reading it costs on a virtual machine. Where the room to
// align it cannot be had, the mapping is made as it comes.
void* NewMapping(std::size_t size) {
  constexpr int kProt = PROT_READ | PROT_WRITE, kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (size < kHugePage || size > std::numeric_limits<std::size_t>::max() - kHugePage) {
    return mmap(nullptr, size, kProt, kFlags, -1, 0);
  }
  void* p = mmap(nullptr, size + kHugePage, kProt, kFlags, -1, 0);
  if (p == MAP_FAILED) return mmap(nullptr, size, kProt, kFlags, -1, 0);
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  const std::size_t head = aligned - start, tail = kHugePage - head;
  if (head > 0) munmap(p, head);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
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
  // The part of a huge page at the end would be faulted in page by page: it is a whole
  // huge page too where that adds at most an eighth.
  if (size >= kHugePage && size <= std::numeric_limits<std::size_t>::max() - kHugePage) {
    const std::size_t whole = (size + kHugePage - 1) / kHugePage * kHugePage;
    if (whole - size <= size / 8) size = whole;
  }
  void* p = mapped_ ? mremap(data_, cap_, size, MREMAP_MAYMOVE) : NewMapping(size);
  if (p == MAP_FAILED) return ErrOutOfMemory();
  // A mapping made smaller than a huge page is advised once it has grown to one (one
  // that moves keeps its advice).
  if (mapped_ && cap_ < kHugePage && size >= kHugePage) madvise(p, size, MADV_HUGEPAGE);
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
