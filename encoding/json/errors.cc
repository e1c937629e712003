/*
 * Builds the text of an error for a JSON value that does not fit its target type, with the field
 * path when one is set.
 */
#include "encoding/json/errors.h"

namespace encoding::json {

std::string UnmarshalTypeError::Message() const {
  if (!Struct.empty() || !Field.empty()) {
    return "json: cannot unmarshal " + Value + " into struct field " + Struct + "." + Field + " of type " + Type;
  }
  return "json: cannot unmarshal " + Value + " into value of type " + Type;
}

}  // namespace encoding::json
