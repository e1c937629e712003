// Quoting of texts in double quotes with escapes, as error messages show them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// "abc" with \" \\ \a \b \f \n \r \t \v, \xNN for other control and invalid bytes,
// printable Unicode kept, \uXXXX / \UXXXXXXXX for other code points.
std::string Quote(std::string_view s);
void AppendQuote(std::string& out, std::string_view s);

// The list form of texts: ["a" "b"] (each quoted, separated by blanks, in brackets).
std::string QuoteList(const std::vector<std::string>& items);

}  // namespace base
