#include "tolvane/internal/buffer/buffer.h"

#include "base/startup.h"

namespace tolvane::internal::buffer {
namespace {
base::Error errInvalidWhence;
base::Error errNegativePosition;
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    errInvalidWhence = base::New("buffer.Reader.Seek: invalid whence");
    errNegativePosition = base::New("buffer.Reader.Seek: negative position");
  });
}

const base::Error& ErrInvalidWhence() {
  Init();
  return errInvalidWhence;
}
const base::Error& ErrNegativePosition() {
  Init();
  return errNegativePosition;
}

}  // namespace tolvane::internal::buffer
