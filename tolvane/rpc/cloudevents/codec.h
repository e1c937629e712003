// The CloudEvents codec: every call travels as a CloudEvents 1.0 ".Request" event over
// HTTP and every reply comes back as a ".Response" event, in the binary content mode
// (attributes in "Ce-" fields, data as the body) or the structured one (the whole event
// as one JSON object).
//
//   cloudevents::Codec codec;
//   codec.Domain = std::string(tolvane::rpc::kEventDomain);
//   codec.Source = "state";
//   codec.ContentMode = cloudevents::ContentMode::Binary;
//
// A Codec's settings are set up before its first use and then only read: its operations
// are const and safe for concurrent use (the normalised domain is made once, under
// std::call_once).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/http/message.h"
#include "base/http/response_writer.h"
#include "base/result.h"
#include "base/url.h"
#include "tolvane/rpc/codec.h"
#include "tolvane/rpc/server.h"
#include "tolvane/rpc/value.h"

namespace tolvane::rpc::cloudevents {

enum class ContentMode : int { Binary = 0, Structured = 1 };

// "binary", "structured", or "cloudevents.ContentMode(<n>)".
std::string String(ContentMode m);

// The service's error body {"error": "<message>"}; its text is Message.
class Error final : public base::ErrorBase {
 public:
  explicit Error(std::string message) : msg_(std::move(message)) {}
  std::string Message() const override { return msg_; }

 private:
  std::string msg_;
};

// Set the fields up before the first call; from then on the operations, client and
// server halves, are safe to run concurrently.
class Codec final : public ClientCodec {
 public:
  // The event-type domain; "." is appended unless it is empty or ends with one. Read
  // once, on first use.
  std::string Domain;
  // The event source of every event written.
  std::string Source;
  // The mode of the requests NewRequest builds.
  cloudevents::ContentMode ContentMode = cloudevents::ContentMode::Binary;

  Codec() = default;
  Codec(const Codec& o) : Domain(o.Domain), Source(o.Source), ContentMode(o.ContentMode) {}
  Codec& operator=(const Codec&) = delete;

  std::string Name() const override { return "cloudevents"; }
  base::Result<base::http::Request> NewRequest(std::string_view method, base::URL* url,
                                               const Value& params) const override;
  base::Error ReadResponse(base::http::Response& resp, Target& result) const override;

  // The server half. On success, and on a failed validation after the event was read,
  // the request and its writer come with the error, so that the failure can be answered
  // with WriteError. The request reads r's body and the writer writes to w: both must
  // outlive them.
  struct ReadRequestResult {
    std::shared_ptr<rpc::Request> req;
    std::unique_ptr<rpc::ResponseWriter> writer;
    base::Error err;
  };
  ReadRequestResult ReadRequest(base::http::ResponseWriter& w, base::http::Request& r) const;

  // The domain with its separator.
  const std::string& normalizedDomain() const;

 private:
  mutable std::once_flag once_;
  mutable std::string domain_;
};

// The status and message of an error to be answered: the status of an rpc::Error and
// its inner error, else 500 and the error itself.
std::pair<int, base::Error> unwrapError(const base::Error& err);

}  // namespace tolvane::rpc::cloudevents

template <>
struct fmt::formatter<tolvane::rpc::cloudevents::ContentMode> : fmt::formatter<std::string_view> {
  auto format(tolvane::rpc::cloudevents::ContentMode m, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(tolvane::rpc::cloudevents::String(m), ctx);
  }
};
