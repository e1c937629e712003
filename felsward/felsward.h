// The storage library's root package as the programs carry it: its error values
// (sentinels, compared by identity) and its CRC-32C table. Init() also runs the
// start-up of the storage packages below it, the registration of the compression
// codecs (felsward/encoding/codecs) among them.
#pragma once

#include "base/crc32.h"
#include "base/error.h"

namespace felsward {

void Init();

const base::Error& ErrNotFound();         // "not found"
const base::Error& ErrClosed();           // "the database has been closed"
const base::Error& ErrUnlinked();         // "the block has been unlinked"
const base::Error& ErrScanToNonZero();    // "felsward.Block.ScanTo: called with a non-zero iterator"
const base::Error& ErrSliceToNonZero();   // "felsward.Block.SliceTo: called with a non-zero slice"
const base::Error& ErrBlockTooLarge();    // "block exceeds the capacity of the file"
const base::Error& ErrUnsupported();      // "unsupported operation"
const base::Error& ErrWriteHeaderFull();  // "the write header is full"
const base::Error& ErrCorrupted();        // fs::ErrCorrupted() itself

// The CRC-32C table of block checksums.
const base::crc32::Table& CastagnoliTable();

}  // namespace felsward
