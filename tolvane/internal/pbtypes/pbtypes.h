// Start-up of pbtypes, the schema value types (U128 in u128.h, the tree lists of
// recursive records in tree.h).
#pragma once

#include "base/error.h"

namespace tolvane::internal::pbtypes {

void Init();

// "the protobuf field requires a json encoded value".
const base::Error& ErrJSONRequired();

}  // namespace tolvane::internal::pbtypes
