/*
 * Builds the message texts of MarshalerError, naming MarshalJSON when no hook is set, and of
 * InvalidUnmarshalError, whose form follows from an empty type and the pointer flag.
 */
#include "encoding/json/codec_errors.h"

namespace encoding::json {

std::string MarshalerError::Message() const {
  return "json: error calling " + (Hook.empty() ? std::string("MarshalJSON") : Hook) + " for type " + Type + ": " +
         Err.Text();
}

std::string InvalidUnmarshalError::Message() const {
  if (Type.empty()) return "json: Unmarshal(nil)";
  if (!Pointer) return "json: Unmarshal(non-pointer " + Type + ")";
  return "json: Unmarshal(nil " + Type + ")";
}

}  // namespace encoding::json
