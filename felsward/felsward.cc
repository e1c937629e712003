/*
 * Sets up the storage library's root package and its error sentinels. Each ErrX function builds
 * its error once in a function-local static and returns a reference to it, so every caller gets
 * the same object and errors are matched by identity, not by text. Init runs the start-up of base,
 * fs, fsio and log inside BASE_STARTUP_ONCE. ErrCorrupted and CastagnoliTable hand back the fs and
 * log objects themselves, so one value serves every package.
 */
#include "felsward/felsward.h"

#include "base/startup.h"
#include "felsward/fs/fs.h"
#include "felsward/fs/fsio/fsio.h"
#include "felsward/log/log.h"

namespace felsward {

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    fs::Init();
    fs::fsio::Init();
    log::Init();
  });
}

const base::Error& ErrNotFound() {
  static const base::Error e = base::New("not found");
  return e;
}
const base::Error& ErrClosed() {
  static const base::Error e = base::New("the database has been closed");
  return e;
}
const base::Error& ErrUnlinked() {
  static const base::Error e = base::New("the block has been unlinked");
  return e;
}
const base::Error& ErrScanToNonZero() {
  static const base::Error e = base::New("felsward.Block.ScanTo: called with a non-zero iterator");
  return e;
}
const base::Error& ErrSliceToNonZero() {
  static const base::Error e = base::New("felsward.Block.SliceTo: called with a non-zero slice");
  return e;
}
const base::Error& ErrBlockTooLarge() {
  static const base::Error e = base::New("block exceeds the capacity of the file");
  return e;
}
const base::Error& ErrUnsupported() {
  static const base::Error e = base::New("unsupported operation");
  return e;
}
const base::Error& ErrWriteHeaderFull() {
  static const base::Error e = base::New("the write header is full");
  return e;
}
const base::Error& ErrCorrupted() { return fs::ErrCorrupted(); }

// The same CRC-32C table as the log records'.
const base::crc32::Table& CastagnoliTable() { return log::CastagnoliTable(); }

}  // namespace felsward
