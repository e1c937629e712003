/*
 * Parses URL text into a URL and writes it back out, with escaping rules chosen per part by Mode.
 * ParseURL splits off the fragment. Parse then takes the scheme and query, treats a rootless text
 * after a scheme as opaque, and hands "//authority" to ParseAuthority and ParseHost. SetPath takes
 * the rest as the path. Unescape first checks the whole text and only then decodes, so an error
 * yields no partial text. String rebuilds the text with Escape and EscapedPath. EscapedPath uses
 * RawPath only while it still decodes to Path.
 */
#include "base/url.h"

#include "base/quote.h"

namespace base {
namespace {

// Each part of a URL escapes a different set of bytes.
enum Mode { kPath, kPathSegment, kHost, kZone, kUserPassword, kQueryComponent, kFragment };

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only meaningful after IsHex has accepted c.
int Unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The sub-delimiters of a URL: ! $ & ' ( ) * + , ; =
bool IsSubDelimiter(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// Letters and digits are never escaped. In a host or zone, sub-delimiters, ':', brackets and '<'
// '>' '"' stay as they are. For the reserved set, the mode decides: '/' stays in kPath but is
// escaped in kPathSegment, and kQueryComponent escapes all of them. Everything else, including
// space, '%', '#' and every byte ≥ 0x80, is escaped, except that a fragment keeps ! ( ) *.
bool ShouldEscape(unsigned char c, Mode mode) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  if (mode == kHost || mode == kZone) {
    // Sub-delimiters, ":" of the port, brackets of IPv6 literals and "<", ">", '"',
    // which parsing would reject escaped.
    if (IsSubDelimiter(c) || c == ':' || c == '[' || c == ']' || c == '<' || c == '>' || c == '"') return false;
  }
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
      return false;
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
      switch (mode) {
        case kPath:
          return c == '?';
        case kPathSegment:
          return c == '/' || c == ';' || c == ',' || c == '?';
        case kUserPassword:
          return c == '@' || c == '/' || c == '?' || c == ':';
        case kQueryComponent:
          return true;
        case kFragment:
          return false;
        default:
          break;
      }
      break;
    default:
      break;
  }
  if (mode == kFragment && (c == '!' || c == '(' || c == ')' || c == '*')) return false;
  return true;
}

// Works byte by byte, so a multi-byte character becomes one escape per byte. A space becomes "+"
// only in a query component, and "%20" elsewhere. 0xE9 becomes "%E9" through its high and low
// nibbles.
std::string Escape(std::string_view s, Mode mode) {
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == ' ' && mode == kQueryComponent) {
      out.push_back('+');
    } else if (ShouldEscape(c, mode)) {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

Error EscapeError(std::string_view s) { return New("invalid URL escape " + Quote(s)); }

// The first pass checks the whole text; the second decodes it, and may assume every '%' is
// followed by two hex digits. The error quotes the bad escape, up to three bytes.
Result<std::string> Unescape(std::string_view s, Mode mode) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '%') {
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return EscapeError(s.substr(i, 3));
      // In a host only non-ASCII bytes may be escaped, and "%25" (the zone marker).
      std::string_view esc = s.substr(i, 3);
      // In a host a first hex digit below 8 means a byte below 0x80. Such a byte must appear
      // literally, so "%41" fails while "%C3" and the zone marker "%25" pass.
      if (mode == kHost && Unhex(s[i + 1]) < 8 && esc != "%25") return EscapeError(esc);
      if (mode == kZone) {
        auto v = static_cast<unsigned char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]));
        // In a zone an escape may stand for any byte the host mode would leave alone, or a space.
        // "%2F" ('/') fails.
        if (esc != "%25" && v != ' ' && ShouldEscape(v, kHost)) return EscapeError(esc);
      }
      i += 3;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    // Literal ASCII bytes in a host or zone must be ones that need no escaping, so "a b" fails on
    // the space.
    if ((mode == kHost || mode == kZone) && c < 0x80 && ShouldEscape(c, mode)) {
      return New("invalid character " + Quote(s.substr(i, 1)) + " in host name");
    }
    ++i;
  }
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // "%25" decodes to '%' like any other escape.
      out.push_back(static_cast<char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2])));
      i += 2;
    } else if (s[i] == '+' && mode == kQueryComponent) {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The port is empty, or ':' followed only by digits; a lone ":" passes with an empty port.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether s is already a valid escaped form for mode: what a raw path may keep.
bool ValidEncoded(std::string_view s, Mode mode) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (IsSubDelimiter(c) || c == ':' || c == '@' || c == '[' || c == ']' || c == '%') continue;
    if (ShouldEscape(c, mode)) return false;
  }
  return true;
}

// Splits off "scheme:"; an error only for a text starting with ":".
Result<std::string_view> Scheme(std::string_view raw, std::string_view& rest) {
  rest = raw;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::string_view();
      continue;
    }
    if (c == ':') {
      if (i == 0) return New("missing protocol scheme");
      rest = raw.substr(i + 1);
      return raw.substr(0, i);
    }
    return std::string_view();  // no valid scheme
  }
  return std::string_view();
}

// In a bracketed host the port is checked after the last ']'. The part before ']' is split at its
// first "%25", and the three pieces are unescaped in host, zone and host mode.
// "[fe80::1%25en0]:80" becomes "[fe80::1", "%en0" and "]:80", joined as "[fe80::1%en0]:80".
// Otherwise the text after the last ':' must be digits, so "x:http" fails.
Result<std::string> ParseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    // An IP literal: "[fe80::1]", "[fe80::1%25en0]:80".
    std::size_t i = host.rfind(']');
    if (i == std::string_view::npos) return New("missing ']' in host");
    std::string_view colonPort = host.substr(i + 1);
    if (!ValidOptionalPort(colonPort)) return New("invalid port " + Quote(colonPort) + " after host");
    std::size_t zone = host.substr(0, i).find("%25");
    if (zone != std::string_view::npos) {
      auto h1 = Unescape(host.substr(0, zone), kHost);
      if (h1.err) return h1.err;
      auto h2 = Unescape(host.substr(zone, i - zone), kZone);
      if (h2.err) return h2.err;
      auto h3 = Unescape(host.substr(i), kHost);
      if (h3.err) return h3.err;
      return h1.value + h2.value + h3.value;
    }
  } else if (std::size_t i = host.rfind(':'); i != std::string_view::npos) {
    std::string_view colonPort = host.substr(i);
    if (!ValidOptionalPort(colonPort)) return New("invalid port " + Quote(colonPort) + " after host");
  }
  return Unescape(host, kHost);
}

// '@' is allowed because the authority is split at its last '@'. '%' passes here and its escapes
// are checked by Unescape in ParseAuthority.
bool ValidUserinfo(std::string_view s) {
  for (char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    if (IsSubDelimiter(static_cast<unsigned char>(c))) continue;
    switch (c) {
      case '-':
      case '.':
      case '_':
      case ':':
      case '~':
      case '%':
      case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

// The last '@' splits userinfo from host, so "a@b@h" has userinfo "a@b". Name and password are
// unescaped only to check them. User keeps the escaped text as given.
Error ParseAuthority(std::string_view authority, URL& u) {
  std::size_t at = authority.rfind('@');
  auto host = ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (host.err) return host.err;
  u.Host = std::move(host.value);
  if (at == std::string_view::npos) return Error();
  std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return New("net/url: invalid userinfo");
  std::size_t colon = userinfo.find(':');
  auto name = Unescape(userinfo.substr(0, colon), kUserPassword);
  if (name.err) return name.err;
  if (colon != std::string_view::npos) {
    auto password = Unescape(userinfo.substr(colon + 1), kUserPassword);
    if (password.err) return password.err;
  }
  u.User = std::string(userinfo);
  return Error();
}

// Path is the decoded text. RawPath is kept only when escaping Path again would not give back p.
// "/a%20b" gives Path "/a b" and no RawPath, while "/a%2Fb" gives Path "/a/b" and keeps RawPath
// "/a%2Fb".
Error SetPath(URL& u, std::string_view p) {
  auto path = Unescape(p, kPath);
  if (path.err) return path.err;
  u.Path = std::move(path.value);
  u.RawPath = Escape(u.Path, kPath) == p ? std::string() : std::string(p);
  return Error();
}

// Bytes below 0x20 and 0x7F are rejected before anything else. The scheme is lower-cased. The
// query starts at the first '?', and a '?' that ends the text sets ForceQuery instead.
// "mailto:a@b" becomes Opaque "a@b". Without a scheme, "///x" stays a path. "http:/x" sets
// OmitHost.
Result<URL> Parse(std::string_view raw) {
  for (char c : raw) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) return New("net/url: invalid control character in URL");
  }
  URL u;
  if (raw == "*") {
    u.Path = "*";
    return u;
  }
  std::string_view rest;
  auto scheme = Scheme(raw, rest);
  if (scheme.err) return scheme.err;
  u.Scheme = std::string(scheme.value);
  for (char& c : u.Scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  std::size_t q = rest.find('?');
  if (q != std::string_view::npos && q + 1 == rest.size()) {
    u.ForceQuery = true;
    rest.remove_suffix(1);
  } else if (q != std::string_view::npos) {
    u.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.empty() || rest[0] != '/') {
    if (!u.Scheme.empty()) {
      // A rootless path after a scheme is opaque.
      u.Opaque = std::string(rest);
      return u;
    }
    // "cache_object:foo/bar" would otherwise read as a path.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return New("first path segment in URL cannot contain colon");
    }
  }
  if ((!u.Scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    rest = std::string_view();
    if (std::size_t i = authority.find('/'); i != std::string_view::npos) {
      rest = authority.substr(i);
      authority = authority.substr(0, i);
    }
    if (Error err = ParseAuthority(authority, u)) return err;
  } else if (!u.Scheme.empty() && !rest.empty() && rest[0] == '/') {
    u.OmitHost = true;
  }
  if (Error err = SetPath(u, rest)) return err;
  return u;
}

}  // namespace

std::string URLError::Message() const { return Op + " " + Quote(URL) + ": " + Err.Text(); }

// The text is split at the first '#'. Parse errors quote only the part before it, and fragment
// errors quote the whole text. An empty fragment after '#' is dropped, so "x#" parses like "x".
Result<URL> ParseURL(std::string_view raw) {
  std::size_t hash = raw.find('#');
  std::string_view before = raw.substr(0, hash);
  auto u = Parse(before);
  if (u.err) return Make<URLError>("parse", std::string(before), u.err);
  if (hash == std::string_view::npos || hash + 1 == raw.size()) return u;
  auto frag = Unescape(raw.substr(hash + 1), kFragment);
  if (frag.err) return Make<URLError>("parse", std::string(raw), frag.err);
  u.value.Fragment = std::move(frag.value);
  return u;
}

namespace {

// host[:port] into its parts, without the brackets of an IPv6 literal.
void SplitHostPort(std::string_view hostPort, std::string_view& host, std::string_view& port) {
  host = hostPort;
  port = std::string_view();
  std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && ValidOptionalPort(host.substr(colon))) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
}

}  // namespace

std::string URL::Hostname() const {
  std::string_view host, port;
  SplitHostPort(Host, host, port);
  return std::string(host);
}

std::string URL::Port() const {
  std::string_view host, port;
  SplitHostPort(Host, host, port);
  return std::string(port);
}

// RawPath is used only when it is a valid encoding that still decodes to Path, so changing Path
// makes a stale RawPath ignored. Escaping "*" would give "%2A", so it is kept as is.
std::string URL::EscapedPath() const {
  if (!RawPath.empty() && ValidEncoded(RawPath, kPath)) {
    auto p = Unescape(RawPath, kPath);
    if (!p.err && p.value == Path) return RawPath;
  }
  if (Path == "*") return "*";
  return Escape(Path, kPath);
}

// Scheme and ':' come first. Then comes "//" with user and host, left out when OmitHost is set
// with no host and no user. A '/' goes between a host and a relative path. When nothing precedes a
// path whose first segment holds a colon, "./" is added, so "a:b" is not read back as scheme "a".
// RawQuery and User are written as stored; Host and Fragment are escaped.
std::string URL::String() const {
  std::string buf;
  if (!Scheme.empty()) {
    buf += Scheme;
    buf += ':';
  }
  if (!Opaque.empty()) {
    buf += Opaque;
  } else {
    if (!Scheme.empty() || !Host.empty() || !User.empty()) {
      if (!(OmitHost && Host.empty() && User.empty())) {
        if (!Host.empty() || !Path.empty() || !User.empty()) buf += "//";
        if (!User.empty()) {
          buf += User;
          buf += '@';
        }
        if (!Host.empty()) buf += Escape(Host, kHost);
      }
    }
    std::string path = EscapedPath();
    if (!path.empty() && path[0] != '/' && !Host.empty()) buf += '/';
    if (buf.empty()) {
      // A first segment with a colon would read as a scheme.
      std::string_view first = std::string_view(path).substr(0, path.find('/'));
      if (first.find(':') != std::string_view::npos) buf += "./";
    }
    buf += path;
  }
  if (ForceQuery || !RawQuery.empty()) {
    buf += '?';
    buf += RawQuery;
  }
  if (!Fragment.empty()) {
    buf += '#';
    buf += Escape(Fragment, kFragment);
  }
  return buf;
}

// On error *this is left unchanged.
Error URL::UnmarshalText(std::string_view text) {
  auto u = ParseURL(text);
  if (u.err) return u.err;
  *this = std::move(u.value);
  return Error();
}

// Appends to *out rather than replacing it.
Error URL::MarshalText(std::string* out) const {
  out->append(String());
  return Error();
}

// Space becomes '+' and every reserved byte is escaped.
std::string QueryEscape(std::string_view s) { return Escape(s, kQueryComponent); }
// '/' is escaped, so the result is one path segment.
std::string PathEscape(std::string_view s) { return Escape(s, kPathSegment); }
// '+' decodes to a space.
Result<std::string> QueryUnescape(std::string_view s) { return Unescape(s, kQueryComponent); }

}  // namespace base
