// The HTTP-like text forms of the exchange records: printing and reading back.
#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/io.h"
#include "base/strconv.h"
#include "base/utf8.h"
#include "tracing/tracing.pb.h"

namespace tracing {

namespace {

// Reads characters one at a time from a byte stream; a byte that is not valid UTF-8
// reads as U+FFFD.
class RuneReader {
 public:
  explicit RuneReader(base::Reader& in) : in_(in) {}

  // The next character; false at the end of the input or on a read error (err()).
  bool Next(char32_t* r) {
    while (!base::utf8::FullRune(std::string_view(buf_).substr(pos_)) && Fill()) {
    }
    if (pos_ == buf_.size()) return false;
    auto d = base::utf8::DecodeRune(std::string_view(buf_).substr(pos_));
    pos_ += d.size;
    *r = d.rune;
    return true;
  }
  // The read error that ended the input; empty at its end.
  const base::Error& err() const { return err_; }

 private:
  bool Fill() {
    if (ended_) return false;
    if (pos_ > 0) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
    char chunk[4096];
    auto [n, err] = in_.Read(chunk, sizeof chunk);
    buf_.append(chunk, n);
    // A reader that keeps giving nothing without an error would hold the scan for ever.
    empty_ = n == 0 && !err ? empty_ + 1 : 0;
    if (empty_ >= kMaxEmptyReads) err = base::ErrNoProgress();
    if (err) {
      ended_ = true;
      if (!err.Is(base::ErrEOF())) err_ = err;
    }
    return n > 0 || !ended_;
  }

  static constexpr int kMaxEmptyReads = 100;

  base::Reader& in_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  int empty_ = 0;
  base::Error err_;
};

// Characters up to the first line feed (consumed, not kept), the end of the input or a
// read error; a carriage return stays part of the line.
std::string ReadLine(RuneReader& in) {
  std::string line;
  char32_t r;
  while (in.Next(&r) && r != '\n') base::utf8::AppendRune(line, r);
  return line;
}

// "name: value" lines up to an empty line or the end of the input.
std::vector<Field> ReadHeaderBlock(RuneReader& in) {
  std::vector<Field> fields;
  for (std::string line = ReadLine(in); !line.empty(); line = ReadLine(in)) {
    std::size_t cut = line.find(": ");
    if (cut == std::string::npos) {
      fields.push_back(Field{std::move(line), {}});
    } else {
      fields.push_back(Field{line.substr(0, cut), line.substr(cut + 2)});
    }
  }
  return fields;
}

// Everything left; the end of the input is success, any other read error gives it.
base::Result<std::string> ReadRest(RuneReader& in) {
  std::string rest;
  char32_t r;
  while (in.Next(&r)) base::utf8::AppendRune(rest, r);
  if (in.err()) return in.err();
  return rest;
}

// A decimal integer with an optional sign after any white space at the start of rest;
// rest is moved past it. False (and rest unchanged) when there is none or it does not fit.
bool NextInteger(std::string_view& rest, std::int64_t* v) {
  std::string_view s = rest;
  while (!s.empty() && base::ascii::IsSpace(s.front())) s.remove_prefix(1);
  std::size_t end = s.empty() || (s[0] != '-' && s[0] != '+') ? 0 : 1;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') end++;
  auto [n, err] = base::ParseInt(s.substr(0, end), 10, 64);
  if (err) return false;
  *v = n;
  rest = s.substr(end);
  return true;
}

void AppendHeaderAndBody(std::string* out, std::vector<Field>& header, const std::vector<std::uint8_t>& body) {
  std::stable_sort(header.begin(), header.end(), [](const Field& a, const Field& b) { return a.Less(b); });
  for (const Field& f : header) fmt::format_to(std::back_inserter(*out), "{}: {}\n", f.Name, f.Value);
  out->push_back('\n');
  out->append(body.begin(), body.end());
}

base::Error ReadHeaderAndBody(RuneReader& in, std::vector<Field>* header, std::vector<std::uint8_t>* body) {
  *header = ReadHeaderBlock(in);
  auto [rest, err] = ReadRest(in);
  if (err) {
    body->clear();  // a body read that failed is no body, not the one from before
    return err;
  }
  body->assign(rest.begin(), rest.end());
  return {};
}

}  // namespace

void Request::Format(std::string* out, char) {
  fmt::format_to(std::back_inserter(*out), "{} {} {}\n", Method, URL, Protocol);
  AppendHeaderAndBody(out, Header, Body);
}

base::Error Request::Scan(base::Reader& r) {
  RuneReader in(r);
  std::string first = ReadLine(in);
  std::string_view rest = first;
  std::string* words[] = {&Method, &URL, &Protocol};
  for (std::string* w : words) {
    std::string_view word = base::ascii::NextField(rest);
    if (word.empty()) break;
    w->assign(word);
  }
  return ReadHeaderAndBody(in, &Header, &Body);
}

void Response::Format(std::string* out, char) {
  fmt::format_to(std::back_inserter(*out), "{} {} {}\n", Protocol, StatusCode, StatusText);
  AppendHeaderAndBody(out, Header, Body);
}

base::Error Response::Scan(base::Reader& r) {
  RuneReader in(r);
  std::string first = ReadLine(in);
  std::string_view rest = first;
  std::string_view protocol = base::ascii::NextField(rest);
  if (!protocol.empty()) {
    Protocol.assign(protocol);
    NextInteger(rest, &StatusCode);  // without a code the old one stays
  }
  StatusText.assign(base::ascii::TrimSpace(rest));
  return ReadHeaderAndBody(in, &Header, &Body);
}

void Error::Format(std::string* out, char) const { fmt::format_to(std::back_inserter(*out), "{}: {}", Type, Message); }

base::Error Error::Scan(base::Reader& r) {
  RuneReader in(r);
  auto [text, err] = ReadRest(in);
  if (err) return err;
  std::size_t cut = text.find(": ");
  if (cut == std::string::npos) {
    Type = std::move(text);
    Message.clear();
  } else {
    Type = text.substr(0, cut);
    Message = text.substr(cut + 2);
  }
  return {};
}

}  // namespace tracing
