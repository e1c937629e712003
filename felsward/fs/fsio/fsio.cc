#include "felsward/fs/fsio/fsio.h"

#include "base/startup.h"

namespace felsward::fs::fsio {
namespace {
base::Error errInvalidWhence;
base::Error errInvalidOffset;
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    errInvalidWhence = base::New("Seek: invalid whence");
    errInvalidOffset = base::New("Seek: invalid offset");
  });
}

const base::Error& ErrInvalidWhence() {
  Init();
  return errInvalidWhence;
}

const base::Error& ErrInvalidOffset() {
  Init();
  return errInvalidOffset;
}

}  // namespace felsward::fs::fsio
