/*
 * Sets up Seek's error sentinels, each built once in a function-local static, so callers can
 * compare the returned reference by identity.
 */
#include "felsward/fs/fsio/fsio.h"

#include "base/startup.h"

namespace felsward::fs::fsio {

void Init() {
  BASE_STARTUP_ONCE({ base::Init(); });
}

const base::Error& ErrInvalidWhence() {
  static const base::Error e = base::New("Seek: invalid whence");
  return e;
}

const base::Error& ErrInvalidOffset() {
  static const base::Error e = base::New("Seek: invalid offset");
  return e;
}

}  // namespace felsward::fs::fsio
