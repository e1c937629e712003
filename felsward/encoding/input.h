// Buffered input of a compressed stream, for the adapters that hand a compression
// library the bytes of their stream in chunks: what has been read and not yet consumed,
// and how the stream ended. Not safe for concurrent use; borrows its reader until the
// next Reset.
#pragma once

#include <cstddef>
#include <memory>

#include "base/error.h"
#include "base/io.h"

namespace felsward::encoding {

class InputBuffer {
 public:
  explicit InputBuffer(std::size_t capacity) : buf_(new char[capacity]), cap_(capacity) {}

  // Starts over on r (a null r reads as an empty stream); drops what is buffered.
  void Reset(base::Reader* r);

  // The bytes read and not yet consumed.
  const char* data() const { return buf_.get() + pos_; }
  std::size_t size() const { return len_ - pos_; }
  void Consume(std::size_t n) { pos_ += n; }

  // Makes bytes available: true when size() > 0 afterwards. False once the stream has
  // ended: error() then tells a read error from the end of the input (no error). A
  // reader that keeps giving nothing without an error ends with ErrNoProgress().
  bool Fill();
  const base::Error& error() const { return err_; }

 private:
  std::unique_ptr<char[]> buf_;
  std::size_t cap_;
  std::size_t pos_ = 0, len_ = 0;
  base::Reader* r_ = nullptr;
  bool ended_ = false;  // the reader reported its end (err_ empty) or an error
  base::Error err_;
};

}  // namespace felsward::encoding
