// Error values of the storage library's file layer. Its "corrupted" value is the one
// that every storage package reports, so a corruption is recognised by identity.
#pragma once

#include "base/error.h"

namespace felsward::fs {

void Init();

const base::Error& ErrCorrupted();  // "corrupted"
const base::Error& ErrFull();       // "full"

}  // namespace felsward::fs
