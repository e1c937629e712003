/*
 * Parses an HTTP/1 reply head one line at a time. ReplyHead::Line strips line ends and starts over
 * on each status line, so an interim reply's fields are dropped when the next status line arrives.
 * It sends field lines to Field, and on the blank line that ends a final head it works out the
 * body length with ContentLengthOf. ParseStatusLine splits the protocol, the three-digit code and
 * the status text. ContentLengthOf reduces every Content-Length value to one number or an error,
 * and Take moves the result into a Response.
 */
#include "base/http/reply_head.h"

#include <optional>

#include "base/quote.h"
#include "base/strconv.h"

namespace base::http {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  // An empty string has no bad character but also no digit, so it is rejected.
  return !s.empty();
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

Result<StatusLine> ParseStatusLine(std::string_view line) {
  StatusLine s;
  auto sp = line.find(' ');
  s.Proto = std::string(line.substr(0, sp));
  // Without a space the whole line is the protocol and rest is empty, which then fails the code
  // check: "HTTP/1.1" reports code "".
  std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  std::string_view code = rest.substr(0, rest.find(' '));
  if (code.size() != 3 || !AllDigits(code)) return Errorf("malformed HTTP status code {}", Quote(code));
  s.StatusCode = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  // Status keeps the code and everything after it, inner spaces included.
  s.Status = std::string(rest);
  const std::string& p = s.Proto;
  // Only a one-digit major and minor are decoded. Any other protocol leaves both at 0, except
  // "HTTP/2", which gets major 2.
  if (p.size() == 8 && p.starts_with("HTTP/") && IsDigit(p[5]) && p[6] == '.' && IsDigit(p[7])) {
    s.ProtoMajor = p[5] - '0';
    s.ProtoMinor = p[7] - '0';
  } else if (p == "HTTP/2") {
    s.ProtoMajor = 2;
  }
  return s;
}

Result<std::int64_t> ContentLengthOf(const Header& h) {
  if (h.Has("Transfer-Encoding")) return std::int64_t{-1};
  const std::vector<std::string>* fields = h.Values("Content-Length");
  if (fields == nullptr) return std::int64_t{-1};
  std::optional<std::int64_t> length;
  std::string_view first;
  for (std::string_view field : *fields) {
    bool any = false;
    // The loop runs up to start == size so the element after the last comma is seen. "5,,5 ,"
    // yields the items "5", "", "5" and "", and the empty ones are skipped.
    for (std::size_t start = 0; start <= field.size();) {
      std::size_t comma = std::min(field.find(',', start), field.size());
      std::string_view item = TrimOWS(field.substr(start, comma - start));
      start = comma + 1;
      if (item.empty()) continue;  // an empty list element counts for nothing
      any = true;
      // Only plain digits reach ParseInt, so a sign or an inner space is a syntax error. ParseInt
      // at 64 bits rejects 9223372036854775808, one past INT64_MAX.
      auto [n, err] = AllDigits(item) ? ParseInt(item, 10, 64) : Result<std::int64_t>(ErrSyntax());
      if (err) return Errorf("http: invalid Content-Length {}", Quote(item));
      // The first number becomes the length, and each later one, from any field or list element,
      // must equal it.
      if (!length) {
        length = n;
        first = item;
      } else if (*length != n) {
        return Errorf("http: conflicting Content-Length values {} and {}", Quote(first), Quote(item));
      }
    }
    // A field made only of empty elements, such as "", is an error rather than ignored.
    if (!any) return Errorf("http: invalid Content-Length {}", Quote(field));
  }
  return *length;
}

Error ReplyHead::Line(std::string_view line) {
  if (done_) return {};  // trailers
  line = WithoutLineEnd(line);
  if (line.empty()) {
    // An interim (1xx) reply is followed by the final one.
    if (status_.StatusCode < 200 && status_.StatusCode != 101) return {};
    auto [n, err] = ContentLengthOf(header_);
    if (err) return err;
    contentLength_ = n;
    done_ = true;
    return {};
  }
  if (line.starts_with("HTTP/")) {
    // A new status line discards the fields gathered so far, and the continuation key with them.
    header_ = Header();
    lastKey_.clear();
    auto [s, err] = ParseStatusLine(line);
    if (err) return err;
    status_ = std::move(s);
    return {};
  }
  Field(line);
  return {};
}

void ReplyHead::Field(std::string_view line) {
  // line is never empty here, because Line returns on an empty line before calling Field.
  if (IsBlank(line.front())) {
    // A folded line continues the previous field's last value.
    if (lastKey_.empty()) return;
    std::vector<std::string>& values = header_.map()[lastKey_];
    // The continuation is trimmed and joined with one space: "one" then " \ttwo" gives "one two".
    if (!values.empty()) values.back() += " " + std::string(TrimOWS(line));
    return;
  }
  auto colon = line.find(':');
  // A line without a colon is dropped without an error, and lastKey_ keeps the previous field.
  if (colon == std::string_view::npos) return;
  // Keys are canonicalized, so "content-type" and "Content-Type" fill the same list.
  lastKey_ = CanonicalHeaderKey(line.substr(0, colon));
  header_.map()[lastKey_].emplace_back(TrimOWS(line.substr(colon + 1)));
}

Response ReplyHead::Take() {
  Response r;
  r.StatusCode = status_.StatusCode;
  r.Status = status_.Status;
  r.Proto = status_.Proto;
  r.ProtoMajor = status_.ProtoMajor;
  r.ProtoMinor = status_.ProtoMinor;
  r.Header = std::move(header_);
  // Resets the moved-from header so it is left empty.
  header_ = Header();
  // A 204 or 304 reply has length 0 whatever its Content-Length field says.
  r.ContentLength = r.StatusCode == 204 || r.StatusCode == 304 ? 0 : contentLength_;
  return r;
}

}  // namespace base::http
