/*
 * Parses Content-Type style media types: the text before the first ";" is lower-cased, trimmed and
 * checked as a type or type/subtype, then parameters are consumed one at a time by
 * ConsumeMediaParam, which reads a token name and a token or quoted value. Parameters whose names
 * carry a "*" are set aside by base name and, after the loop, merged as RFC 2231 values: numbered
 * pieces are joined in order, and "*"-suffixed ones are percent-decoded, with Decode2231 checking
 * the charset.
 */
#include "base/http/mediatype.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/quote.h"
#include "base/unicode.h"

namespace base::http {
namespace {

bool IsTSpecial(unsigned char c) {
  return std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) != std::string_view::npos;
}
// Token bytes are printable ASCII other than space and the separators above; any byte of 0x7f or
// more is not one.
bool IsTokenChar(unsigned char c) { return c > 0x20 && c < 0x7f && !IsTSpecial(c); }

// A token from the start of v and the rest; ("", v) when v does not start with one.
std::pair<std::string_view, std::string_view> ConsumeToken(std::string_view v) {
  std::size_t i = 0;
  while (i < v.size() && IsTokenChar(static_cast<unsigned char>(v[i]))) i++;
  return {v.substr(0, i), v.substr(i)};
}

// A token or a quoted string (unquoted) and the rest; ok false when there is none.
struct Value {
  std::string value;
  std::string_view rest;
};
// An empty input and a zero-length token both give an empty value with rest equal to v;
// ConsumeMediaParam tells them from a real empty quoted string "" by whether rest moved.
Value ConsumeValue(std::string_view v) {
  if (v.empty()) return {"", v};
  if (v[0] != '"') {
    auto [tok, rest] = ConsumeToken(v);
    return {std::string(tok), rest};
  }
  std::string buf;
  for (std::size_t i = 1; i < v.size(); i++) {
    char c = v[i];
    if (c == '"') return {std::move(buf), v.substr(i + 1)};
    // A backslash before anything but a special character is taken literally, as
    // some senders write unescaped file paths.
    if (c == '\\' && i + 1 < v.size() && IsTSpecial(static_cast<unsigned char>(v[i + 1]))) {
      buf.push_back(v[i + 1]);
      i++;
      continue;
    }
    // A raw line break inside quotes fails the whole value, with rest left unchanged.
    if (c == '\r' || c == '\n') return {"", v};
    buf.push_back(c);
  }
  return {"", v};  // no closing quote
}

struct Param {
  std::string name, value;
  std::string_view rest;
};
Param ConsumeMediaParam(std::string_view v) {
  std::string_view rest = unicode::TrimLeftSpace(v);
  if (rest.empty() || rest[0] != ';') return {"", "", v};
  rest = unicode::TrimLeftSpace(rest.substr(1));
  auto [tok, afterTok] = ConsumeToken(rest);
  std::string name(tok);
  ascii::ToLowerInPlace(name);
  if (name.empty()) return {"", "", v};
  rest = unicode::TrimLeftSpace(afterTok);
  if (rest.empty() || rest[0] != '=') return {"", "", v};
  rest = unicode::TrimLeftSpace(rest.substr(1));
  Value val = ConsumeValue(rest);
  // Failure shows as an empty value with no input consumed; on any failure v is returned whole as
  // rest so the caller can look at what is left.
  if (val.value.empty() && val.rest.size() == rest.size()) return {"", "", v};
  return {std::move(name), std::move(val.value), val.rest};
}

// Only the part before ";" is checked: a lone type such as "form-data" passes, and after a slash
// exactly one more token must end the text.
Error CheckMediaType(std::string_view s) {
  auto [typ, rest] = ConsumeToken(s);
  if (typ.empty()) return New("mime: no media type");
  if (rest.empty()) return {};
  if (rest[0] != '/') return New("mime: expected slash after first token");
  auto [sub, rest2] = ConsumeToken(rest.substr(1));
  if (sub.empty()) return New("mime: expected token after slash");
  if (!rest2.empty()) return New("mime: unexpected content after media subtype");
  return {};
}

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> PercentHexUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '%') {
      out.push_back(s[i++]);
      continue;
    }
    // Two bytes must follow "%": for "a%4", i + 2 equals the size and the call fails, quoting the
    // bytes that remain.
    if (i + 2 >= s.size() || HexVal(s[i + 1]) < 0 || HexVal(s[i + 2]) < 0) {
      return Errorf("mime: bogus characters after %: {}", Quote(s.substr(i, 3)));
    }
    out.push_back(static_cast<char>(HexVal(s[i + 1]) << 4 | HexVal(s[i + 2])));
    i += 3;
  }
  return out;
}

// RFC 2231 "charset'language'percent-encoded"; only US-ASCII and UTF-8 are decoded.
bool Decode2231(std::string_view v, std::string* out) {
  auto q1 = v.find('\'');
  if (q1 == std::string_view::npos) return false;
  auto q2 = v.find('\'', q1 + 1);
  if (q2 == std::string_view::npos) return false;
  std::string charset(v.substr(0, q1));
  charset = unicode::ToLower(charset);
  if (charset != "us-ascii" && charset != "utf-8") return false;
  auto [dec, err] = PercentHexUnescape(v.substr(q2 + 1));
  if (err) return false;
  *out = std::move(dec);
  return true;
}

}  // namespace

const Error& ErrInvalidMediaParameter() {
  static const Error err = New("mime: invalid media parameter");
  return err;
}

Result<MediaType> ParseMediaType(std::string_view v) {
  std::string_view base = v.substr(0, v.find(';'));
  MediaType mt;
  mt.Type = std::string(unicode::TrimSpace(unicode::ToLower(base)));
  if (Error err = CheckMediaType(mt.Type)) return err;

  // Parameters with a "*" in their names, by the name before the "*".
  std::map<std::string, std::map<std::string, std::string>> continuation;
  v.remove_prefix(base.size());
  while (!v.empty()) {
    v = unicode::TrimLeftSpace(v);
    if (v.empty()) break;
    Param p = ConsumeMediaParam(v);
    if (p.name.empty()) {
      // A lone ";" left at the end is not a parameter, so the loop stops there instead of failing.
      if (unicode::TrimSpace(p.rest) == ";") break;  // a trailing semicolon is allowed
      // The type already parsed travels with the error, so callers can still use Type.
      return Result<MediaType>(MediaType{mt.Type, {}}, ErrInvalidMediaParameter());
    }
    auto* pmap = &mt.Params;
    if (auto star = p.name.find('*'); star != std::string::npos) {
      pmap = &continuation[p.name.substr(0, star)];
    }
    // A repeated name is accepted only with the same value: "a=1; a=1" stores one entry, while
    // "a=1; a=2" fails.
    if (auto it = pmap->find(p.name); it != pmap->end() && it->second != p.value) {
      return New("mime: duplicate parameter name");
    }
    (*pmap)[p.name] = std::move(p.value);
    v = p.rest;
  }

  for (auto& [key, pieces] : continuation) {
    // An exact "name*" piece is one encoded value and takes precedence over numbered pieces; when
    // it fails to decode, the parameter is left out.
    if (auto it = pieces.find(key + "*"); it != pieces.end()) {
      std::string dec;
      if (Decode2231(it->second, &dec)) mt.Params[key] = std::move(dec);
      continue;
    }
    std::string buf;
    bool valid = false;
    // Pieces are read from 0 upward until neither "name*n" nor "name*n*" exists, so a gap ends the
    // value; t*0*, t*1* and t*2 join as "A" + "B" + "C".
    for (int n = 0;; n++) {
      std::string simple = fmt::format("{}*{}", key, n);
      if (auto it = pieces.find(simple); it != pieces.end()) {
        valid = true;
        buf += it->second;
        continue;
      }
      auto it = pieces.find(simple + "*");
      if (it == pieces.end()) break;
      valid = true;
      // Only piece 0 carries the charset'language' prefix; later encoded pieces are plain
      // percent-encoding, and a piece that fails to decode adds nothing.
      if (n == 0) {
        std::string dec;
        if (Decode2231(it->second, &dec)) buf += dec;
      } else {
        auto [dec, err] = PercentHexUnescape(it->second);
        if (!err) buf += dec;
      }
    }
    if (valid) mt.Params[key] = std::move(buf);
  }
  return mt;
}

}  // namespace base::http
