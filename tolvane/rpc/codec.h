// How a call becomes an HTTP request and a reply becomes a result.
//
// A ClientCodec's operations are const and must be safe for concurrent use: the client
// calls them from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/http/message.h"
#include "base/result.h"
#include "base/url.h"
#include "tolvane/rpc/value.h"

namespace tolvane::rpc {

// The body of the requests a codec builds: the whole encoded request in memory.
using readCloser = base::http::BytesReader;

// A codec is set up before its first call and not changed after; its operations are
// then safe to run concurrently.
class ClientCodec {
 public:
  virtual ~ClientCodec() = default;
  virtual std::string Name() const = 0;
  // The request for one call of method with params to *url (the caller's copy, which the
  // codec may change). Nothing is sent when this fails.
  virtual base::Result<base::http::Request> NewRequest(std::string_view method, base::URL* url,
                                                       const Value& params) const = 0;
  // Reads the reply into result, or into an error. Does not close the body.
  virtual base::Error ReadResponse(base::http::Response& resp, Target& result) const = 0;
};

}  // namespace tolvane::rpc
