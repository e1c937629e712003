// The server side of an RPC, as a codec reads a request and writes its reply.
//
// A request and its response writer serve the one thread that handles the call.
#pragma once

#include <string>

#include "base/error.h"
#include "base/time.h"
#include "tolvane/rpc/value.h"

namespace tolvane::rpc {

// Any value written as the reply of an RPC.
using Response = Value;

class Request {
 public:
  virtual ~Request() = default;
  virtual std::string ID() const = 0;
  // The RPC method, such as "State.Inspect".
  virtual std::string Method() const = 0;
  // The event time; the zero time when there is none.
  virtual base::Time Time() const = 0;
  // Decodes the call's parameters into the target.
  virtual base::Error DecodeTarget(Target& target) = 0;

  template <class T>
  base::Error Decode(T* v) {
    TargetOf<T> t(v);
    return DecodeTarget(t);
  }
};

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  // Answers with the error's status (500 for an error without one) and its message.
  virtual void WriteError(const base::Error& err) = 0;
  // Answers with status 200 and the value.
  virtual void WriteResponse(const Response& value) = 0;

  template <class T>
  void Write(const T& v) {
    WriteResponse(ValueOf<T>(v));
  }
};

}  // namespace tolvane::rpc
