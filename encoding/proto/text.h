// Pieces of the protocol-buffer text format as the reference compiler prints it: byte
// strings in double quotes with C escapes (octal for bytes outside printable ASCII), and
// floating-point numbers with 15 (float: 6) significant digits unless more are needed to
// read the same value back.
#pragma once

#include <string>
#include <string_view>

namespace encoding::proto {

void AppendQuotedBytes(std::string& out, std::string_view bytes);
void AppendDoubleText(std::string& out, double v);
void AppendFloatText(std::string& out, float v);

}  // namespace encoding::proto
