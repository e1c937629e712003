// Byte streams: readers, writers, the process's standard streams, and the end-of-input
// sentinels.
//
// Readers and writers serve one thread at a time unless they say otherwise; Stdout() and
// Stderr() may be written from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace base {

const Error& ErrEOF();            // "EOF"
const Error& ErrUnexpectedEOF();  // "unexpected EOF"

// The other well-known stream errors, made once and compared by identity.
inline const Error& ErrClosedPipe() {
  static const Error e = New("io: read/write on closed pipe");
  return e;
}
inline const Error& ErrNoProgress() {
  static const Error e = New("multiple Read calls return no data or error");
  return e;
}
inline const Error& ErrShortBuffer() {
  static const Error e = New("short buffer");
  return e;
}
inline const Error& ErrShortWrite() {
  static const Error e = New("short write");
  return e;
}

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to n bytes into buf. Returns the count; at end of input, 0 and ErrEOF()
  // (a count > 0 may come with an error too).
  virtual Result<std::size_t> Read(char* buf, std::size_t n) = 0;
};

// Reads until at least min bytes are in buf[0..n). Fewer than min bytes then EOF gives
// ErrUnexpectedEOF() (ErrEOF() when nothing was read). A reader that keeps returning
// nothing without an error gives ErrNoProgress() instead of an endless loop.
Result<std::size_t> ReadAtLeast(Reader& r, char* buf, std::size_t n, std::size_t min);

// Readers and writers are for one thread at a time unless they say otherwise.

// Reads the bytes of s, which must outlive the reader.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string_view s) : s_(s) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override;

 private:
  std::string_view s_;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Write(std::string_view s) = 0;
  virtual void Flush() {}
};

// A byte-stream writer whose writes can fail (files, sockets, compressors), the
// counterpart of Reader. (Writer above is the text writer of the printers, whose
// failures are dropped.) Write writes all n bytes, or returns the count written
// before the error that stopped it: a short count always comes with an error.
class StreamWriter {
 public:
  virtual ~StreamWriter() = default;
  virtual Result<std::size_t> Write(const char* p, std::size_t n) = 0;
};

// Writes all of s to w; a writer that returns a short count without an error gives
// ErrShortWrite().
Error WriteFull(StreamWriter& w, std::string_view s);

// A StreamWriter that appends to a string and never fails.
class StringStreamWriter : public StreamWriter {
 public:
  Result<std::size_t> Write(const char* p, std::size_t n) override {
    s_.append(p, n);
    return n;
  }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }

 private:
  std::string s_;
};

// Optional faces of readers and writers that move a whole stream themselves, without a
// caller's buffer in between. Both give the count of bytes moved; the end of the input
// is no error.
class WriterTo {
 public:
  virtual ~WriterTo() = default;
  // Writes everything left to read to w.
  virtual Result<std::int64_t> WriteTo(StreamWriter& w) = 0;
};
class ReaderFrom {
 public:
  virtual ~ReaderFrom() = default;
  // Reads r to its end and writes what it read.
  virtual Result<std::int64_t> ReadFrom(Reader& r) = 0;
};

// Moves everything src has to dst through buf[0..n): the count written. The end of src
// is no error; a reader that keeps giving nothing without an error ends the copy with
// ErrNoProgress().
Result<std::int64_t> CopyBuffer(StreamWriter& dst, Reader& src, char* buf, std::size_t n);

class StringWriter : public Writer {
 public:
  void Write(std::string_view s) override { s_.append(s); }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }

 private:
  std::string s_;
};

// The process's standard output: buffered, written out at Flush(), when the buffer is
// large, before anything goes to standard error (so the two keep their order) and at
// exit (std::exit and return from main). A closed pipe or other write failure drops the
// text quietly. Both may be used from several threads at once.
Writer& Stdout();
// The process's standard error: unbuffered.
Writer& Stderr();

}  // namespace base
