#include "base/log.h"

#include <cstdlib>
#include <string>

#include "base/time.h"

namespace base {

void LogTo(Writer& w, std::string_view msg) {
  std::string line = Time::NowLocal().Format("2006/01/02 15:04:05 ");
  line.append(msg);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  w.Write(line);
}

void Log(std::string_view msg) { LogTo(Stderr(), msg); }

void Fatal(std::string_view msg) {
  Stdout().Flush();
  std::string line(msg);
  line.push_back('\n');
  Stderr().Write(line);
  // No static destructors: other threads may still be running.
  std::_Exit(2);
}

}  // namespace base
