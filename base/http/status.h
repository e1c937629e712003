// HTTP status numbers and their standard texts.
#pragma once

#include <string_view>

namespace base::http {

inline constexpr int kStatusOK = 200;
inline constexpr int kStatusFound = 302;
inline constexpr int kStatusBadRequest = 400;
inline constexpr int kStatusNotFound = 404;
inline constexpr int kStatusMethodNotAllowed = 405;
inline constexpr int kStatusUnsupportedMediaType = 415;
inline constexpr int kStatusInternalServerError = 500;

// "Not Found" for 404; empty for a number without a standard text.
std::string_view StatusText(int code);

}  // namespace base::http
