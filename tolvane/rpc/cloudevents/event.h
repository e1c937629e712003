// The records of the codec's JSON bodies and helpers shared by both halves.
//
// Plain records, not synchronised; the helpers keep no state.
#pragma once

#include <string>
#include <string_view>

#include "base/refl.h"
#include "base/time.h"
#include "encoding/json/json.h"

namespace tolvane::rpc::cloudevents {

// A structured-mode event.
struct event {
  std::string ID;
  std::string Type;
  std::string Source;
  std::string Specversion;
  base::Time Time;
  encoding::json::RawMessage Data;
};
REFL_DESCRIBE(event, "cloudevents.event", REFL_FIELD(ID, .json = "id"), REFL_FIELD(Type, .json = "type"),
              REFL_FIELD(Source, .json = "source"), REFL_FIELD(Specversion, .json = "specversion"),
              REFL_FIELD(Time, .json = "time"), REFL_FIELD(Data, .json = "data"))

// The service's error body.
struct errorBody {
  std::string Message;
};
REFL_DESCRIBE(errorBody, "cloudevents.Error", REFL_FIELD(Message, .json = "error"))

// A structured reply, read for its data.
struct structuredReply {
  encoding::json::RawMessage Data;
};
REFL_DESCRIBE(structuredReply, "cloudevents.structuredReply", REFL_FIELD(Data))

// A structured error reply: {"data": {"error": "..."}}.
struct structuredError {
  errorBody Data;
};
REFL_DESCRIBE(structuredError, "cloudevents.structuredError", REFL_FIELD(Data, .json = "data"))

// A structured request; its keys match regardless of case.
struct structuredRequest {
  std::string ID;
  std::string Type;
  std::string Specversion;
  base::Time Time;
  encoding::json::RawMessage Data;
};
REFL_DESCRIBE(structuredRequest, "cloudevents.structuredRequest", REFL_FIELD(ID), REFL_FIELD(Type),
              REFL_FIELD(Specversion), REFL_FIELD(Time), REFL_FIELD(Data))

inline constexpr std::string_view kSpecVersion = "1.0";
inline constexpr std::string_view kJSON = "application/json";
inline constexpr std::string_view kJSONUTF8 = "application/json; charset=utf-8";
inline constexpr std::string_view kStructured = "application/cloudevents+json";

// A new random version-4 UUID in its 36-character lower-case form.
std::string NewUUID();

// The media type of a Content-Type value, lower case and without parameters; empty
// when the value is empty or its type is malformed.
std::string MediaTypeOf(std::string_view contentType);

}  // namespace tolvane::rpc::cloudevents
