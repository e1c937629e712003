/*
 * Writes a text as a double-quoted literal. AppendQuote walks the text rune by rune and keeps
 * printable runes. It backslash-escapes the quote and the backslash, uses short escapes for seven
 * control characters and hex escapes for the rest, and shows each undecodable byte as \xNN. Quote
 * and QuoteList only wrap it.
 */
#include "base/quote.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, char32_t v, int digits) {
  // Emits the low digits*4 bits of v, most significant nibble first: v 0x7F with 2 digits gives
  // "7f".
  for (int s = (digits - 1) * 4; s >= 0; s -= 4) out.push_back(kHex[(v >> s) & 0xF]);
}

}  // namespace

void AppendQuote(std::string& out, std::string_view s) {
  out.push_back('"');
  while (!s.empty()) {
    auto b = static_cast<unsigned char>(s[0]);
    char32_t r = b;
    std::size_t width = 1;
    if (b >= 0x80) {
      auto d = utf8::DecodeRune(s);
      r = d.rune;
      width = d.size;
      // A byte of 0x80 or more that decodes as a single byte cannot start a valid rune, so that
      // byte alone is escaped and the next byte is tried afresh.
      if (width == 1) {
        out.append("\\x");
        AppendHex(out, b, 2);
        s.remove_prefix(1);
        continue;
      }
    }
    s.remove_prefix(width);
    // Both are printable, so this test must come before the IsPrint one.
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
      continue;
    }
    if (unicode::IsPrint(r)) {
      utf8::AppendRune(out, r);
      continue;
    }
    switch (r) {
      case '\a':
        out.append("\\a");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\v':
        out.append("\\v");
        break;
      default:
        if (r < ' ' || r == 0x7F) {
          out.append("\\x");
          AppendHex(out, r, 2);
        } else if (r < 0x10000) {
          out.append("\\u");
          AppendHex(out, r, 4);
        } else {
          out.append("\\U");
          AppendHex(out, r, 8);
        }
    }
  }
  out.push_back('"');
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuote(out, s);
  return out;
}

std::string QuoteList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(' ');
    AppendQuote(out, items[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace base
