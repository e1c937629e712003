// Start-up values of the op package: the "operation" error classes and its error value.
#pragma once

#include "base/error.h"
#include "tolvane/errors/errors.h"

namespace tolvane::op {

// Runs the start-up of op and of every package it uses.
void Init();

// "operation" and its children: "marshal operation", "unmarshal operation",
// "validate operation".
const errors::Family& Classes();
const base::Error& ErrSnapshotTooLarge();  // "snapshot is too large"

}  // namespace tolvane::op
