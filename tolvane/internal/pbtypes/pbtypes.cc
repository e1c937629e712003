/*
 * Start-up of pbtypes and its single shared error value.
 */
#include "tolvane/internal/pbtypes/pbtypes.h"

#include "base/startup.h"

namespace tolvane::internal::pbtypes {
void Init() {
  // Calling ErrJSONRequired here makes its static during start-up, after base::Init.
  BASE_STARTUP_ONCE({
    base::Init();
    ErrJSONRequired();
  });
}

const base::Error& ErrJSONRequired() {
  static const base::Error e = base::New("the protobuf field requires a json encoded value");
  return e;
}

}  // namespace tolvane::internal::pbtypes
