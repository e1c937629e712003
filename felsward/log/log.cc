#include "felsward/log/log.h"

#include "base/startup.h"
#include "felsward/fs/fs.h"

namespace felsward::log {
namespace {
base::Error errNotSealed;
base::Error errSealed;
base::Error errPermission;
base::Error errMaxFileSize;
base::Error errCorrupted;
base::crc32::Table castagnoli;
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    fs::Init();
    errNotSealed = base::New("buffer is not sealed");
    errSealed = base::New("buffer is sealed");
    errPermission = base::New("permission denied");
    errMaxFileSize = base::New("the maximum file size of 4GB has been reached");
    errCorrupted = fs::ErrCorrupted();
    castagnoli = base::crc32::MakeTable(base::crc32::kCastagnoli);
  });
}

const base::Error& ErrNotSealed() {
  Init();
  return errNotSealed;
}
const base::Error& ErrSealed() {
  Init();
  return errSealed;
}
const base::Error& ErrPermission() {
  Init();
  return errPermission;
}
const base::Error& ErrMaxFileSize() {
  Init();
  return errMaxFileSize;
}
const base::Error& ErrCorrupted() {
  Init();
  return errCorrupted;
}
const base::crc32::Table& CastagnoliTable() {
  Init();
  return castagnoli;
}

}  // namespace felsward::log
