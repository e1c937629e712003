/*
 * Turns a parsed printf verb into a std::format-style spec, such as minus, width 5 and 'd' giving
 * "{:<5d}", and gives the verb back as UTF-8 text.
 */
#include "base/printf_verb.h"

#include "base/utf8.h"

namespace base {

std::string PrintfVerb::FmtSpec() const {
  // Runes outside ASCII and braces give an empty spec.
  if (verb >= 0x80 || verb == '{' || verb == '}') return {};
  std::string s = "{:";
  if (minus) {
    s.push_back('<');
  } else if (width >= 0 && !zero) {
    s.push_back('>');
  }
  if (plus) {
    s.push_back('+');
  } else if (space) {
    s.push_back(' ');
  }
  if (sharp) s.push_back('#');
  if (zero && !minus) s.push_back('0');
  if (width >= 0) s.append(std::to_string(width));
  if (precision >= 0) s.append(".").append(std::to_string(precision));
  // 'v' leaves the type out, keeping the default presentation.
  if (verb != 'v') s.push_back(static_cast<char>(verb));
  s.push_back('}');
  return s;
}

std::string PrintfVerb::Letter() const {
  std::string s;
  utf8::AppendRune(s, verb);
  return s;
}

}  // namespace base
