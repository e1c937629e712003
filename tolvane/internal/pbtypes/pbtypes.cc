#include "tolvane/internal/pbtypes/pbtypes.h"

#include "base/startup.h"

namespace tolvane::internal::pbtypes {
namespace {
base::Error errJSONRequired;
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    errJSONRequired = base::New("the protobuf field requires a json encoded value");
  });
}

const base::Error& ErrJSONRequired() {
  Init();
  return errJSONRequired;
}

}  // namespace tolvane::internal::pbtypes
