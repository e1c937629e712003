// Start-up of buffer: its two error values, which nothing in the programs reads.
#pragma once

#include "base/error.h"

namespace tolvane::internal::buffer {

void Init();

const base::Error& ErrInvalidWhence();     // "buffer.Reader.Seek: invalid whence"
const base::Error& ErrNegativePosition();  // "buffer.Reader.Seek: negative position"

}  // namespace tolvane::internal::buffer
