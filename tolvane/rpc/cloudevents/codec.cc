/*
 * Builds CloudEvents HTTP requests for RPC calls and turns their replies into results or status
 * errors. In binary mode, NewRequest sends the JSON parameters as the body with the event
 * attributes in Ce- headers; in structured mode, it wraps them in a JSON event envelope.
 * ReadResponse picks its decoding path from the reply's media type and status. The event type is
 * the normalized domain, then the method, then ".Request".
 */
#include "tolvane/rpc/cloudevents/codec.h"

#include <uuid/uuid.h>

#include <fmt/format.h>

#include "base/http/mediatype.h"
#include "base/io.h"
#include "base/time.h"
#include "tolvane/rpc/cloudevents/event.h"
#include "tolvane/rpc/error.h"

namespace tolvane::rpc::cloudevents {

namespace json = encoding::json;

std::string String(ContentMode m) {
  switch (m) {
    case ContentMode::Binary:
      return "binary";
    case ContentMode::Structured:
      return "structured";
  }
  // A value outside the two modes prints with its number.
  return fmt::format("cloudevents.ContentMode({})", static_cast<int>(m));
}

std::string NewUUID() {
  uuid_t id;
  uuid_generate_random(id);
  // Holds the 36-character text plus its terminating NUL.
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

std::string MediaTypeOf(std::string_view contentType) {
  auto [mt, err] = base::http::ParseMediaType(contentType);
  // A malformed parameter leaves the type itself readable.
  if (err && !err.Is(base::http::ErrInvalidMediaParameter())) return {};
  return mt.Type;
}

const std::string& Codec::normalizedDomain() const {
  // Domain is read once, on the first call; later changes to it are not seen.
  std::call_once(once_, [this] {
    domain_ = Domain;
    // The added dot makes "example" give types like "example.State.Stats.Request"; an empty domain
    // gives just "State.Stats.Request".
    if (!domain_.empty() && domain_.back() != '.') domain_ += '.';
  });
  return domain_;
}

base::Result<base::http::Request> Codec::NewRequest(std::string_view method, base::URL* url,
                                                    const Value& params) const {
  std::string type = normalizedDomain() + std::string(method) + ".Request";
  base::http::Request req;
  req.Method = "POST";
  // A null url leaves req.URL unset, and the client then fills it in.
  if (url != nullptr) req.URL = *url;

  std::string body;
  switch (ContentMode) {
    case cloudevents::ContentMode::Binary: {
      auto [data, err] = params.MarshalJSON();
      if (err) return err;
      body = std::move(data);
      req.Header.Set("Accept", kJSON);
      req.Header.Set("Content-Type", kJSONUTF8);
      req.Header.Set("Ce-Id", NewUUID());
      req.Header.Set("Ce-Source", Source);
      req.Header.Set("Ce-Specversion", kSpecVersion);
      req.Header.Set("Ce-Time", base::Time::Now().UTC().FormatRFC3339Nano());
      req.Header.Set("Ce-Type", type);
      break;
    }
    case cloudevents::ContentMode::Structured: {
      auto [data, err] = params.MarshalJSON();
      if (err) return err;
      event ev{NewUUID(),
               type,
               Source,
               std::string(kSpecVersion),
               base::Time::NowLocal(),
               json::RawMessage(std::move(data))};
      auto [text, encErr] = json::Marshal(ev);
      if (encErr) return encErr;
      body = std::move(text);
      req.Header.Set("Content-Type", kStructured);
      break;
    }
    default:
      return base::Errorf("unsupport content mode: {}", static_cast<int>(ContentMode));
  }
  // Both modes know the body's full size up front, so the length is exact.
  req.ContentLength = static_cast<std::int64_t>(body.size());
  req.Body = std::make_unique<readCloser>(std::move(body));
  return req;
}

base::Error Codec::ReadResponse(base::http::Response& resp, Target& result) const {
  std::string mt = MediaTypeOf(resp.Header.Get("Content-Type"));
  int status = resp.StatusCode;
  // Any 2xx status counts as success.
  bool success = status >= 200 && status <= 299;
  base::StringReader none("");
  // A missing body reads as empty instead of being dereferenced.
  base::Reader& body = resp.Body != nullptr ? static_cast<base::Reader&>(*resp.Body) : none;

  if (mt.empty() || mt == kJSON) {
    std::string_view version = resp.Header.Get("Ce-Specversion");
    // Checked before the status, so an error reply also needs this header.
    if (version != kSpecVersion) return base::Errorf("unsupported cloudevents version: {}", version);
    json::Decoder dec(&body);
    // A positive Content-Length only sizes the decoder's buffer; 0 or -1 skips that step.
    if (resp.ContentLength > 0) dec.Reserve(static_cast<std::size_t>(resp.ContentLength));
    if (success) {
      if (base::Error err = result.Decode(dec))
        return base::Errorf("decoding cloudevents server response: {}", base::Wrap(err));
      return {};
    }
    errorBody e;
    // If the error body does not decode, the decode error's text becomes the message, so the
    // status is still returned.
    if (base::Error err = dec.Decode(&e)) e.Message = err.Text();
    return NewErrorWithStatus(base::Make<Error>(std::move(e.Message)), status);
  }

  if (mt == kStructured) {
    json::Decoder dec(&body);
    if (resp.ContentLength > 0) dec.Reserve(static_cast<std::size_t>(resp.ContentLength));
    if (success) {
      structuredReply reply;
      if (base::Error err = dec.Decode(&reply))
        return base::Errorf("decoding cloudevents server response: {}", base::Wrap(err));
      // The event's data goes raw to the target, which parses it itself.
      if (base::Error err = result.Unmarshal(reply.Data.str())) {
        return base::Errorf("decoding cloudevents data from server response: {}", base::Wrap(err));
      }
      return {};
    }
    structuredError e;
    if (base::Error err = dec.Decode(&e)) e.Data.Message = err.Text();
    return NewErrorWithStatus(base::Make<Error>(std::move(e.Data.Message)), status);
  }

  // A successful reply of any other type is an error, while a failed one uses its raw body as the
  // message.
  if (success) return base::Errorf("unsupported cloudevents content type ({})", mt);
  auto [text, err] = base::http::ReadAll(body);
  // If even the body cannot be read, the read error carries the status.
  if (err) return NewErrorWithStatus(err, status);
  return NewErrorWithStatus(base::Make<Error>(std::move(text)), status);
}

}  // namespace tolvane::rpc::cloudevents
