#include "felsward/felsward.h"

#include "base/startup.h"
#include "felsward/encoding/codecs/codecs.h"
#include "felsward/fs/fs.h"
#include "felsward/fs/fsio/fsio.h"
#include "felsward/log/log.h"

namespace felsward {
namespace {
base::Error errNotFound;
base::Error errClosed;
base::Error errUnlinked;
base::Error errScanToNonZero;
base::Error errSliceToNonZero;
base::Error errBlockTooLarge;
base::Error errUnsupported;
base::Error errWriteHeaderFull;
base::Error errCorrupted;
base::crc32::Table castagnoli;

const base::Error& Ready(const base::Error& e) {
  Init();
  return e;
}
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    fs::Init();
    fs::fsio::Init();
    log::Init();
    encoding::codecs::Init();
    errNotFound = base::New("not found");
    errClosed = base::New("the database has been closed");
    errUnlinked = base::New("the block has been unlinked");
    errScanToNonZero = base::New("felsward.Block.ScanTo: called with a non-zero iterator");
    errSliceToNonZero = base::New("felsward.Block.SliceTo: called with a non-zero slice");
    errBlockTooLarge = base::New("block exceeds the capacity of the file");
    errUnsupported = base::New("unsupported operation");
    errWriteHeaderFull = base::New("the write header is full");
    errCorrupted = fs::ErrCorrupted();
    castagnoli = base::crc32::MakeTable(base::crc32::kCastagnoli);
  });
}

const base::Error& ErrNotFound() { return Ready(errNotFound); }
const base::Error& ErrClosed() { return Ready(errClosed); }
const base::Error& ErrUnlinked() { return Ready(errUnlinked); }
const base::Error& ErrScanToNonZero() { return Ready(errScanToNonZero); }
const base::Error& ErrSliceToNonZero() { return Ready(errSliceToNonZero); }
const base::Error& ErrBlockTooLarge() { return Ready(errBlockTooLarge); }
const base::Error& ErrUnsupported() { return Ready(errUnsupported); }
const base::Error& ErrWriteHeaderFull() { return Ready(errWriteHeaderFull); }
const base::Error& ErrCorrupted() { return Ready(errCorrupted); }

const base::crc32::Table& CastagnoliTable() {
  Init();
  return castagnoli;
}

}  // namespace felsward
