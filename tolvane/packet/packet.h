// Start-up values of the packet package: its error values and the "packet" error
// classes.
#pragma once

#include "base/error.h"
#include "tolvane/errors/errors.h"

namespace tolvane::packet {

void Init();

const base::Error& ErrRangeTooShort();  // "byte slice is too short to contain a packet range"
const base::Error& ErrRangeTooLong();   // "byte slice is too long to contain a packet range"
const base::Error& ErrIDTooLong();      // "byte slice is too long to contain a packet id"

// "packet" and its children: "marshal packet", "unmarshal packet", "validate packet".
const errors::Family& Classes();

}  // namespace tolvane::packet
