// HTTP requests and responses as values, and their bodies.
//
// Requests and responses are plain values, not synchronised; a body is read by one thread
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/http/header.h"
#include "base/io.h"
#include "base/result.h"
#include "base/url.h"

namespace base::http {

// A body: read it, then close it. Close releases what the body holds (for a reply,
// its connection); reading after Close fails.
class ReadCloser : public Reader {
 public:
  virtual Error Close() = 0;
};

// An in-memory body over one byte list; Close does nothing.
class BytesReader : public ReadCloser {
 public:
  BytesReader() = default;
  explicit BytesReader(std::string data) : data_(std::move(data)) {}

  Result<std::size_t> Read(char* buf, std::size_t n) override;
  Error Close() override { return {}; }

  // Reads up to n bytes at offset off without moving the read position; fewer than n
  // bytes come with ErrEOF().
  Result<std::size_t> ReadAt(char* buf, std::size_t n, std::int64_t off) const;
  Result<char> ReadByte();
  // Steps back over the byte last read; fails at the start.
  Error UnreadByte();
  // whence: 0 from the start, 1 from the current position, 2 from the end.
  Result<std::int64_t> Seek(std::int64_t offset, int whence);
  // Writes the unread rest to w and consumes it.
  Result<std::int64_t> WriteTo(Writer& w);
  void Reset(std::string data);

  std::int64_t Size() const { return static_cast<std::int64_t>(data_.size()); }
  // Bytes not read yet.
  std::int64_t Len() const;
  std::string_view Bytes() const { return data_; }

 private:
  std::string data_;
  std::uint64_t pos_ = 0;  // may lie past the end after Seek
};

// A body over bytes owned elsewhere that outlive it.
class ViewReader : public ReadCloser {
 public:
  explicit ViewReader(std::string_view data) : r_(data) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override { return r_.Read(buf, n); }
  Error Close() override { return {}; }

 private:
  StringReader r_;
};

struct Request {
  std::string Method;  // empty means GET for a transport
  std::optional<base::URL> URL;
  std::string Proto;  // "HTTP/1.1"
  int ProtoMajor = 0;
  int ProtoMinor = 0;
  base::http::Header Header;
  std::unique_ptr<ReadCloser> Body;  // null: no body
  // Byte length of Body; -1 when unknown (0 with a Body is unknown too).
  std::int64_t ContentLength = 0;
  std::string Host;  // overrides the URL's host in the Host field when set
  // Server side only.
  std::string RequestURI;  // the request target as received
  std::string RemoteAddr;  // "ip:port" of the peer
};

struct Response {
  std::string Status;  // "200 OK"
  int StatusCode = 0;
  std::string Proto;  // "HTTP/1.1"
  int ProtoMajor = 0;
  int ProtoMinor = 0;
  base::http::Header Header;
  std::unique_ptr<ReadCloser> Body;  // never null on a response from a transport
  std::int64_t ContentLength = -1;   // -1 when unknown
};

// Reads the rest of r into a string (up to ErrEOF); a read error comes with the text
// read before it. Text too large for the memory to be had gives no text and an error
// naming the bytes read, whose cause is ErrOutOfMemory().
Result<std::string> ReadAll(Reader& r);

}  // namespace base::http
