#include "encoding/proto/text.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace encoding::proto {
namespace {

// The shortest of the two precisions that reads back as v; "inf", "-inf", "nan".
template <class F>
void AppendFloating(std::string& out, F v, int shortDigits, int longDigits) {
  if (std::isnan(v)) {
    out.append("nan");
    return;
  }
  if (std::isinf(v)) {
    out.append(v < 0 ? "-inf" : "inf");
    return;
  }
  std::string s = fmt::format("{:.{}g}", v, shortDigits);
  F back{};
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), back);
  if (ec != std::errc() || back != v) s = fmt::format("{:.{}g}", v, longDigits);
  out.append(s);
}

// The escape the text format writes for c, or empty when c stands as it is or as an
// octal escape.
std::string_view NamedEscape(unsigned char c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '"':
      return "\\\"";
    case '\'':
      return "\\'";
    case '\\':
      return "\\\\";
    default:
      return {};
  }
}

}  // namespace

void AppendQuotedBytes(std::string& out, std::string_view bytes) {
  out.push_back('"');
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (std::string_view escape = NamedEscape(c); !escape.empty()) {
      out.append(escape);
    } else if (c < 0x20 || c >= 0x7f) {
      out.push_back('\\');
      out.push_back(static_cast<char>('0' + (c >> 6)));
      out.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
      out.push_back(static_cast<char>('0' + (c & 7)));
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

void AppendDoubleText(std::string& out, double v) { AppendFloating(out, v, 15, 17); }
void AppendFloatText(std::string& out, float v) { AppendFloating(out, v, 6, 9); }

}  // namespace encoding::proto
