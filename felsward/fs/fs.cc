/*
 * Sets up the file layer and its sentinels, each built once in a static so every caller gets the
 * same object.
 */
#include "felsward/fs/fs.h"

#include "base/startup.h"

namespace felsward::fs {

void Init() {
  BASE_STARTUP_ONCE({ base::Init(); });
}

const base::Error& ErrCorrupted() {
  static const base::Error e = base::New("corrupted");
  return e;
}

const base::Error& ErrFull() {
  static const base::Error e = base::New("full");
  return e;
}

}  // namespace felsward::fs
