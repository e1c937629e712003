/*
 * Converts names between styles for the command framework. snakecase splits words by byte classes,
 * upper and envNameOf turn option names into environment variable names, levenshtein measures edit
 * distance over characters, and typeNameFromText shapes type texts for help pages. snakecase works
 * on bytes, so every non-ASCII byte is an "other" byte and passes through unchanged, while upper
 * and levenshtein decode UTF-8.
 */
#include "cli/names.h"

#include <cstdint>

#include "base/ascii.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace cli {

namespace {

enum class ByteClass { kLower, kUpper, kSeparator, kOther };

ByteClass classOf(char c) {
  if (base::ascii::IsLower(c)) return ByteClass::kLower;
  if (base::ascii::IsUpper(c)) return ByteClass::kUpper;
  if (c == '-' || c == '_') return ByteClass::kSeparator;
  return ByteClass::kOther;
}

std::vector<char32_t> runes(std::string_view s) {
  std::vector<char32_t> out;
  // The byte count bounds the rune count, so one reservation suffices.
  out.reserve(s.size());
  while (!s.empty()) {
    auto d = base::utf8::DecodeRune(s);
    out.push_back(d.rune);
    s.remove_prefix(d.size);
  }
  return out;
}

}  // namespace

std::string snakecase(std::string_view s) {
  enum class State { kPlain, kLower, kUpper };
  std::string b;
  b.reserve(s.size() + s.size() / 2);
  State state = State::kPlain;
  std::size_t i = s.size();
  while (i > 0) {
    char c = s[i - 1];
    ByteClass k = classOf(c);
    switch (state) {
      case State::kPlain:
        if (k == ByteClass::kSeparator) {
          b += '_';
          --i;
        } else if (k == ByteClass::kLower) {
          state = State::kLower;
        } else if (k == ByteClass::kUpper) {
          state = State::kUpper;
        } else {
          b += c;
          --i;
        }
        break;
      case State::kLower:
        if (k == ByteClass::kLower || k == ByteClass::kOther) {
          b += c;
          --i;
        } else if (k == ByteClass::kSeparator) {
          b += '_';
          --i;
          state = State::kPlain;
        } else {
          b += c;
          --i;
          // An upper-case letter closes a lower run as a word start, unless a separator
          // or the start of the text already marks it.
          if (i > 0 && classOf(s[i - 1]) != ByteClass::kSeparator) b += '_';
          state = State::kPlain;
        }
        break;
      case State::kUpper:
        if (k == ByteClass::kUpper || k == ByteClass::kOther) {
          b += c;
          --i;
        } else if (k == ByteClass::kLower) {
          b += '_';
          state = State::kPlain;
        } else {
          b += '_';
          --i;
          state = State::kPlain;
        }
        break;
    }
  }
  std::reverse(b.begin(), b.end());
  return b;
}

std::string upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    if (static_cast<unsigned char>(s[0]) < 0x80) {
      out += base::ascii::ToUpper(s[0]);
      s.remove_prefix(1);
      continue;
    }
    auto d = base::utf8::DecodeRune(s);
    if (base::utf8::Invalid(d)) {
      out += s[0];  // keep an invalid byte as it is
    } else {
      base::utf8::AppendRune(out, base::unicode::ToUpper(d.rune));
    }
    s.remove_prefix(d.size);
  }
  return out;
}

std::string_view flagNameOf(std::string_view name) {
  if (name.starts_with("--")) return name.substr(2);
  if (name.starts_with("-")) return name.substr(1);
  return name;
}

std::string envNameOf(std::string_view name) { return upper(snakecase(flagNameOf(name))); }

std::size_t levenshtein(std::string_view a, std::string_view b) {
  if (a.empty()) return base::utf8::RuneCount(b);
  if (b.empty()) return base::utf8::RuneCount(a);
  if (a == b) return 0;
  std::vector<char32_t> s = runes(a), t = runes(b);
  // Keeping t as the shorter text keeps the row short; the distance is symmetric, so the swap does
  // not change the result.
  if (s.size() < t.size()) std::swap(s, t);
  // One row as long as the shorter text plus one; 32-bit cells so that very long names
  // cannot overflow.
  std::vector<std::uint32_t> row(t.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = static_cast<std::uint32_t>(j);
  for (std::size_t i = 1; i <= s.size(); ++i) {
    // Single-row table: before cell j is overwritten, row[j] still holds the previous row's value,
    // and diag carries the previous row's value at j-1, the source for a substitution.
    std::uint32_t diag = row[0];
    row[0] = static_cast<std::uint32_t>(i);
    for (std::size_t j = 1; j <= t.size(); ++j) {
      std::uint32_t up = row[j];
      std::uint32_t cost = s[i - 1] == t[j - 1] ? 0 : 1;
      row[j] = std::min({row[j - 1] + 1, up + 1, diag + cost});
      diag = up;
    }
  }
  return row[t.size()];
}

namespace detail {

// Example: "main.queueKey" keeps "queueKey", snake-cases to "queue_Key", then becomes "queue-key".
std::string typeNameFromText(std::string_view typeText) {
  auto dot = typeText.rfind('.');
  if (dot != std::string_view::npos) typeText.remove_prefix(dot + 1);
  std::string s = snakecase(typeText);
  for (char& c : s) c = c == '_' ? '-' : base::ascii::ToLower(c);
  return s;
}

}  // namespace detail

}  // namespace cli
