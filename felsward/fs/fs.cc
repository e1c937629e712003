#include "felsward/fs/fs.h"

#include "base/startup.h"

namespace felsward::fs {
namespace {
base::Error errCorrupted;
base::Error errFull;
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    errCorrupted = base::New("corrupted");
    errFull = base::New("full");
  });
}

const base::Error& ErrCorrupted() {
  Init();
  return errCorrupted;
}

const base::Error& ErrFull() {
  Init();
  return errFull;
}

}  // namespace felsward::fs
