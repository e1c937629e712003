#include "base/io.h"

#include <errno.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace base {

const Error& ErrEOF() {
  static const Error e = New("EOF");
  return e;
}

const Error& ErrUnexpectedEOF() {
  static const Error e = New("unexpected EOF");
  return e;
}

Result<std::size_t> ReadAtLeast(Reader& r, char* buf, std::size_t n, std::size_t min) {
  if (n < min) return ErrShortBuffer();
  std::size_t got = 0;
  Error err;
  int empty = 0;
  while (got < min && !err) {
    auto [nn, e] = r.Read(buf + got, n - got);
    got += nn;
    err = e;
    if (nn == 0 && !e && ++empty >= 100) err = ErrNoProgress();
  }
  if (got >= min) {
    err = Error();
  } else if (got > 0 && err.Is(ErrEOF())) {
    err = ErrUnexpectedEOF();
  }
  return {got, err};
}

Result<std::size_t> StringReader::Read(char* buf, std::size_t n) {
  if (s_.empty()) return {0, ErrEOF()};
  std::size_t k = std::min(n, s_.size());
  std::memcpy(buf, s_.data(), k);
  s_.remove_prefix(k);
  return k;
}

Error WriteFull(StreamWriter& w, std::string_view s) {
  auto [n, err] = w.Write(s.data(), s.size());
  if (err) return err;
  return n < s.size() ? ErrShortWrite() : Error();
}

Result<std::int64_t> CopyBuffer(StreamWriter& dst, Reader& src, char* buf, std::size_t n) {
  std::int64_t total = 0;
  for (int empty = 0; empty < 100;) {
    auto [k, err] = src.Read(buf, n);
    k = std::min(k, n);
    if (k > 0) {
      empty = 0;
      if (Error werr = WriteFull(dst, std::string_view(buf, k))) return {total, werr};
      total += static_cast<std::int64_t>(k);
    } else if (!err) {
      empty++;
    }
    if (err == ErrEOF()) return total;
    if (err) return {total, err};
  }
  return {total, ErrNoProgress()};
}

namespace {

// Writes all of s to fd, retrying after signals and partial writes; a failure (a closed
// pipe, a full disk) drops the rest, as there is nobody left to tell.
void WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t k = ::write(fd, s.data(), s.size());
    if (k < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s.remove_prefix(static_cast<std::size_t>(k));
  }
}

// Writes all of a and then all of b to fd, as WriteAll does, in one call where it can.
void WriteAll2(int fd, std::string_view a, std::string_view b) {
  while (!a.empty()) {
    iovec v[2] = {{const_cast<char*>(a.data()), a.size()}, {const_cast<char*>(b.data()), b.size()}};
    ssize_t k = ::writev(fd, v, 2);
    if (k < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const std::size_t n = static_cast<std::size_t>(k);
    if (n < a.size()) {
      a.remove_prefix(n);
      continue;
    }
    b.remove_prefix(n - a.size());
    a = {};
  }
  WriteAll(fd, b);
}

class StdoutWriter : public Writer {
 public:
  void Write(std::string_view s) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (buf_.size() + s.size() < kLimit) {
      buf_.append(s);
      return;
    }
    // Text that fills the buffer goes out with it, not through it: a large table is
    // handed over in large pieces, which need no copy.
    WriteAll2(STDOUT_FILENO, buf_, s);
    buf_.clear();
  }
  void Flush() override {
    std::lock_guard<std::mutex> lock(mu_);
    FlushLocked();
  }

 private:
  static constexpr std::size_t kLimit = 64 * 1024;
  void FlushLocked() {
    WriteAll(STDOUT_FILENO, buf_);
    buf_.clear();
  }
  std::mutex mu_;
  std::string buf_;
};

class StderrWriter : public Writer {
 public:
  void Write(std::string_view s) override {
    Stdout().Flush();
    WriteAll(STDERR_FILENO, s);
  }
};

void FlushStdoutAtExit() { Stdout().Flush(); }

}  // namespace

Writer& Stdout() {
  // Never destroyed: output written during exit (by other static destructors or by
  // threads still running) must still find it.
  static Writer* w = [] {
    auto* p = new StdoutWriter();
    std::atexit(FlushStdoutAtExit);
    return p;
  }();
  return *w;
}

Writer& Stderr() {
  static Writer* w = new StderrWriter();
  return *w;
}

}  // namespace base
