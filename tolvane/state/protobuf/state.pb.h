// The state records of the schema "state/protobuf/state.proto" (package "state"): a
// key/value state entry and a named transaction variable. Plain records with the JSON
// key annotations that encoders by reflection read.
#pragma once

#include <cstdint>
#include <string>

#include "base/refl.h"

namespace tolvane::state::protobuf {

struct Entry {
  std::string Key;
  std::string Value;
  std::uint32_t Duration = 0;
};

struct Variable {
  std::string Name;
  std::string Value;
};

REFL_DESCRIBE(Entry, "protobuf.Entry", REFL_FIELD(Key, .json = "key,omitempty"), REFL_FIELD(Value, .json = "value,omitempty"),
              REFL_FIELD(Duration, .json = "duration,omitempty"))
REFL_DESCRIBE(Variable, "protobuf.Variable", REFL_FIELD(Name, .json = "name,omitempty"),
              REFL_FIELD(Value, .json = "value,omitempty"))

}  // namespace tolvane::state::protobuf
