// The head of an HTTP/1 reply as the client transport receives it, one line at a time:
// the status line, the header fields, the blank line that ends them.
//
//   ReplyHead head;
//   for (each line) if (Error err = head.Line(line)) ... the reply cannot be read
//   if (head.Done()) { Response r = head.Take(); ... }
//
// Interim (1xx) replies are read and dropped, so the head is that of the final reply;
// lines after the head (chunked trailers) are ignored. Not thread-safe: one reply, one
// reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/http/header.h"
#include "base/http/message.h"
#include "base/result.h"

namespace base::http {

struct StatusLine {
  std::string Proto;   // "HTTP/1.1"
  int ProtoMajor = 0;  // 0 when Proto is not of the form HTTP/d.d (or HTTP/2)
  int ProtoMinor = 0;
  int StatusCode = 0;
  std::string Status;  // "200 OK": the code and the reason as sent
};

// "HTTP/1.1 200 OK". The code must be three digits: malformed HTTP status code "20x".
Result<StatusLine> ParseStatusLine(std::string_view line);

// The body length that a reply's fields announce (RFC 9112 section 6.3): -1 when the
// reply has a Transfer-Encoding (which overrides any length) or no Content-Length.
// Several Content-Length fields, or a list "5, 5", must all give the same number;
// differing numbers, or a value that is not a decimal number of at most 63 bits, are a
// framing error that leaves the connection unusable.
Result<std::int64_t> ContentLengthOf(const Header& h);

class ReplyHead {
 public:
  // Takes the next line of the head, with or without its CR LF. An error when the
  // status line is malformed or, at the end of the head, the framing is; the rest of
  // the reply cannot be read then.
  Error Line(std::string_view line);
  // Whether the final reply's head has ended.
  bool Done() const { return done_; }
  // The reply's status, protocol, fields and ContentLength (0 for 204 and 304); only
  // meaningful once Done(). Leaves the header empty.
  Response Take();

 private:
  void Field(std::string_view line);

  StatusLine status_;
  Header header_;
  std::string lastKey_;  // the field an indented continuation line belongs to
  std::int64_t contentLength_ = -1;
  bool done_ = false;
};

}  // namespace base::http
