// Helpers shared by the duration and time texts.
#pragma once

#include <string>
#include <string_view>

namespace base::detail {

// The quoting of the time functions' error texts: like Quote for ASCII, but every byte
// of a non-ASCII or control character is written as \xNN.
std::string TimeQuote(std::string_view s);

}  // namespace base::detail
