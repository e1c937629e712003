// The date/time-prefixed logger and the fatal stop.
#pragma once

#include <string_view>

#include "base/io.h"

namespace base {

// Writes "YYYY/MM/DD HH:MM:SS <msg>\n" (local time) to w; a message that already ends
// with a line end gets no second one.
void LogTo(Writer& w, std::string_view msg);
// LogTo(Stderr(), msg).
void Log(std::string_view msg);

// Flushes standard output, writes msg and a line end to standard error and ends the
// process with exit status 2: for faults in the program's own definitions.
[[noreturn]] void Fatal(std::string_view msg);

}  // namespace base
