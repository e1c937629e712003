// Media types of Content-Type fields: "text/html; charset=utf-8".
//
// A MediaType is a plain value, and parsing keeps no state: safe from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace base::http {

struct MediaType {
  std::string Type;                           // lower case, e.g. "application/json"
  std::map<std::string, std::string> Params;  // names lower case, values unquoted
};

// "mime: invalid media parameter": the type was read, a parameter was malformed.
const Error& ErrInvalidMediaParameter();

// Parses a media type with its parameters (quoted values, RFC 2231 continuations and
// encoded values). Errors:
//   mime: no media type
//   mime: expected slash after first token
//   mime: expected token after slash
//   mime: unexpected content after media subtype
//   mime: duplicate parameter name
//   mime: invalid media parameter (ErrInvalidMediaParameter; Type is still filled)
Result<MediaType> ParseMediaType(std::string_view v);

}  // namespace base::http
