/*
 * Hands a library its compressed input from a borrowed reader. It reads again only once every
 * buffered byte is consumed, and records whether the stream ended cleanly or with an error.
 */
#include "felsward/encoding/input.h"

#include "felsward/encoding/encoding.h"

namespace felsward::encoding {

void InputBuffer::Reset(base::Reader* r) {
  r_ = r ? r : &DevNull();
  pos_ = len_ = 0;
  ended_ = false;
  err_ = {};
}

bool InputBuffer::Fill() {
  if (pos_ < len_) return true;
  pos_ = len_ = 0;
  // A buffer that was never Reset reads as an empty stream instead of using a null reader.
  if (!r_) Reset(nullptr);
  for (int empty = 0; !ended_;) {
    auto [n, err] = r_->Read(buf_.get(), cap_);
    // Clamps n so that a reader reporting more than it was asked for cannot push len_ past the
    // buffer.
    len_ = std::min(n, cap_);
    if (err) {
      // Bytes that came with the error are handed out first.
      ended_ = true;
      if (!(err == base::ErrEOF())) err_ = err;
    } else if (n == 0 && ++empty >= 100) {
      ended_ = true;
      err_ = base::ErrNoProgress();
    }
    if (len_ > 0) return true;
  }
  return false;
}

}  // namespace felsward::encoding
