/*
 * Holds two error values, each made on first call and kept for the process. Init creates both once
 * during start-up, after base.
 */
#include "tolvane/internal/buffer/buffer.h"

#include "base/startup.h"

namespace tolvane::internal::buffer {
// Forces both statics into existence during start-up rather than at first use.
void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    ErrInvalidWhence();
    ErrNegativePosition();
  });
}

const base::Error& ErrInvalidWhence() {
  static const base::Error e = base::New("buffer.Reader.Seek: invalid whence");
  return e;
}
const base::Error& ErrNegativePosition() {
  static const base::Error e = base::New("buffer.Reader.Seek: negative position");
  return e;
}

}  // namespace tolvane::internal::buffer
