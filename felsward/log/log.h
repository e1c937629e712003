// Error values and the record checksum table of the storage library's log files.
#pragma once

#include "base/crc32.h"
#include "base/error.h"

namespace felsward::log {

void Init();

const base::Error& ErrNotSealed();    // "buffer is not sealed"
const base::Error& ErrSealed();       // "buffer is sealed"
const base::Error& ErrPermission();   // "permission denied"
const base::Error& ErrMaxFileSize();  // "the maximum file size of 4GB has been reached"
const base::Error& ErrCorrupted();    // fs::ErrCorrupted() itself

// The CRC-32C table of log records.
const base::crc32::Table& CastagnoliTable();

}  // namespace felsward::log
