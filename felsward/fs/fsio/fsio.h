// Error values of the storage library's seekable file I/O.
#pragma once

#include "base/error.h"

namespace felsward::fs::fsio {

void Init();

const base::Error& ErrInvalidWhence();  // "Seek: invalid whence"
const base::Error& ErrInvalidOffset();  // "Seek: invalid offset"

}  // namespace felsward::fs::fsio
