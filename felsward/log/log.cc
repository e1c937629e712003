/*
 * Holds the log files' error sentinels and the record checksum table, each built once in a
 * function-local static. Init starts base and fs, and ErrCorrupted returns the fs sentinel as is.
 */
#include "felsward/log/log.h"

#include "base/startup.h"
#include "felsward/fs/fs.h"

namespace felsward::log {

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    fs::Init();
  });
}

const base::Error& ErrNotSealed() {
  static const base::Error e = base::New("buffer is not sealed");
  return e;
}
const base::Error& ErrSealed() {
  static const base::Error e = base::New("buffer is sealed");
  return e;
}
const base::Error& ErrPermission() {
  static const base::Error e = base::New("permission denied");
  return e;
}
const base::Error& ErrMaxFileSize() {
  static const base::Error e = base::New("the maximum file size of 4GB has been reached");
  return e;
}
const base::Error& ErrCorrupted() { return fs::ErrCorrupted(); }

const base::crc32::Table& CastagnoliTable() {
  // Because it is constexpr, the table is built at compile time, and the root package returns this
  // same table.
  static constexpr base::crc32::Table table = base::crc32::MakeTable(base::crc32::kCastagnoli);
  return table;
}

}  // namespace felsward::log
