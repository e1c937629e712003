// The server half: reading ".Request" events and answering with ".Response" ones.
#include <fmt/format.h>

#include "base/http/status.h"
#include "base/io.h"
#include "base/quote.h"
#include "base/time.h"
#include "tolvane/rpc/cloudevents/codec.h"
#include "tolvane/rpc/cloudevents/event.h"
#include "tolvane/rpc/error.h"

namespace tolvane::rpc::cloudevents {
namespace {

namespace http = base::http;
namespace json = encoding::json;

// The decoded request. In binary mode, data points at the HTTP body itself. In structured mode,
// data points at ownData, which reads raw, the data member kept from the envelope.
class request final : public rpc::Request {
 public:
  std::string ID() const override { return id; }
  std::string Method() const override { return method; }
  base::Time Time() const override { return time; }

  // With no data reader, the target decodes from an empty string, so it gets the same EOF as an
  // empty body.
  base::Error DecodeTarget(Target& target) override {
    base::StringReader none("");
    json::Decoder dec(data != nullptr ? data : &none);
    base::Error err = target.Decode(dec);
    if (!err) return {};
    // An empty body is a request cut short, not the normal end of a stream.
    if (err.Is(base::ErrEOF())) err = base::ErrUnexpectedEOF();
    return base::Errorf("decoding cloudevents request: {}", base::Wrap(err));
  }

  std::string id, method, specversion;
  base::Time time;
  base::Reader* data = nullptr;
  std::unique_ptr<base::StringReader> ownData;
  std::string raw;
};

// The answer's status: what the error says, when it is a valid status.
int ValidStatus(int status) { return status >= 100 && status <= 999 ? status : http::kStatusInternalServerError; }

// Writes values and errors as ".Response" events; the mode decides the form.
class responseWriter : public rpc::ResponseWriter {
 public:
  // Takes the codec's source and normalised domain when constructed, so the reply type uses the
  // same domain the request was checked against; req_ supplies the method.
  responseWriter(http::ResponseWriter& w, std::shared_ptr<const request> req, const Codec& codec)
      : w_(w), req_(std::move(req)), source_(codec.Source), domain_(codec.normalizedDomain()) {}

  void WriteResponse(const Response& value) override { write(http::kStatusOK, value); }

  // An rpc::Error answers with its status and its inner error's text; any other error answers 500
  // with its own text; an empty error gives {"error":""}. A status outside 100–999, such as 1000,
  // becomes 500.
  void WriteError(const base::Error& err) override {
    auto [status, inner] = unwrapError(err);
    errorBody body{inner ? inner.Text() : std::string()};
    write(ValidStatus(status), ValueOf<errorBody>(body));
  }

 protected:
  virtual void writeEvent(int status, std::string data) = 0;

  std::string type() const { return domain_ + req_->method + ".Response"; }

  // Every field, including the mode's extra ones, is set before WriteHeader sends the status; the
  // body follows.
  void send(int status, std::string_view contentType, const std::string& body) {
    http::Header& h = w_.ResponseHeader();
    h.Set("Content-Length", std::to_string(body.size()));
    h.Set("Content-Type", contentType);
    extraFields(h);
    w_.WriteHeader(status);
    w_.Write(body);
  }
  virtual void extraFields(http::Header&) {}

  http::ResponseWriter& w_;
  std::shared_ptr<const request> req_;
  std::string source_, domain_;

 private:
  // If the fallback {"error": …} cannot be marshalled either, the body is {} with status 500.
  void write(int status, const Value& value) {
    auto [data, err] = value.MarshalJSON();
    if (err) {
      // A reply that cannot be encoded is answered as a failure of the service.
      status = http::kStatusInternalServerError;
      auto [errData, err2] = json::Marshal(errorBody{err.Text()});
      data = err2 ? std::string("{}") : std::move(errData);
    }
    writeEvent(status, std::move(data));
  }
};

class binaryResponseWriter final : public responseWriter {
 public:
  using responseWriter::responseWriter;

 private:
  // In binary mode, the encoded data is the whole body, and the event attributes go into Ce-
  // fields through extraFields.
  void writeEvent(int status, std::string data) override { send(status, kJSONUTF8, data); }
  void extraFields(http::Header& h) override {
    h.Set("Ce-Id", NewUUID());
    h.Set("Ce-Source", source_);
    h.Set("Ce-Specversion", kSpecVersion);
    // Each response gets a fresh UUID and the current UTC time in RFC 3339 form with nanoseconds.
    h.Set("Ce-Time", base::Time::Now().UTC().FormatRFC3339Nano());
    h.Set("Ce-Type", type());
  }
};

class structuredResponseWriter final : public responseWriter {
 public:
  using responseWriter::responseWriter;

 private:
  // Structured mode wraps the encoded data as raw JSON in one event; if the event cannot be
  // marshalled, the answer is a 500 with an empty body.
  void writeEvent(int status, std::string data) override {
    event ev{NewUUID(),
             type(),
             source_,
             std::string(kSpecVersion),
             base::Time::Now().UTC(),
             json::RawMessage(std::move(data))};
    auto [body, err] = json::Marshal(ev);
    if (err) {
      status = http::kStatusInternalServerError;
      body.clear();
    }
    send(status, kStructured, body);
  }
};

// A validation failure carrying the HTTP status it should be answered with.
base::Error Fail(int status, std::string message) { return NewErrorWithStatus(base::New(std::move(message)), status); }

}  // namespace

// For an rpc::Error matched by base::Exactly, this returns its status and its inner error; for
// anything else, 500 and the error itself.
std::pair<int, base::Error> unwrapError(const base::Error& err) {
  if (const auto* e = base::Exactly<rpc::Error>(err)) return {e->Status(), e->Unwrap()};
  return {http::kStatusInternalServerError, err};
}

// The checks run in order: POST method, content type, then spec version and type. A failure before
// the event is read returns neither request nor writer; a later one returns both.
Codec::ReadRequestResult Codec::ReadRequest(http::ResponseWriter& w, http::Request& r) const {
  ReadRequestResult out;
  if (r.Method != "POST") {
    out.err = Fail(http::kStatusMethodNotAllowed,
                   fmt::format("jsonrpc must be sent over POST requests (got {})", r.Method));
    return out;
  }
  std::string mt = MediaTypeOf(r.Header.Get("Content-Type"));
  auto req = std::make_shared<request>();
  // A missing Content-Type is taken as binary JSON; media types are compared in lower case without
  // parameters, so "application/json; charset=utf-8" also matches.
  if (mt.empty() || mt == kJSON) {
    req->id = std::string(r.Header.Get("Ce-Id"));
    req->method = std::string(r.Header.Get("Ce-Type"));
    req->specversion = std::string(r.Header.Get("Ce-Specversion"));
    req->data = r.Body.get();
    // An unparseable Ce-Time is ignored, leaving time at its default.
    if (std::string_view t = r.Header.Get("Ce-Time"); !t.empty()) {
      if (auto [tm, err] = base::ParseRFC3339(t); !err) req->time = tm;
    }
    out.writer = std::make_unique<binaryResponseWriter>(w, req, *this);
  } else if (mt == kStructured) {
    structuredRequest env;
    base::StringReader none("");
    // A null body decodes as empty input, which fails as a bad request.
    json::Decoder dec(r.Body != nullptr ? static_cast<base::Reader*>(r.Body.get()) : &none);
    if (base::Error err = dec.Decode(&env)) {
      out.err = NewErrorWithStatus(err, http::kStatusBadRequest);
      return out;
    }
    req->id = std::move(env.ID);
    req->method = std::move(env.Type);
    req->specversion = std::move(env.Specversion);
    req->time = env.Time;
    // The data member is kept as text in raw and read through ownData, both owned by the request,
    // so it outlives the envelope.
    req->raw = env.Data.str();
    req->ownData = std::make_unique<base::StringReader>(req->raw);
    req->data = req->ownData.get();
    out.writer = std::make_unique<structuredResponseWriter>(w, req, *this);
  } else {
    out.err = Fail(http::kStatusUnsupportedMediaType, fmt::format("unsupported cloudevents content type ({})", mt));
    return out;
  }

  // From here on a failure comes with the request and writer, so it can be answered.
  auto finish = [&](base::Error err) {
    out.err = std::move(err);
    out.req = std::move(req);
    return std::move(out);
  };
  if (req->specversion.empty()) return finish(Fail(http::kStatusBadRequest, "missing cloudevents specversion"));
  if (req->specversion != kSpecVersion) {
    return finish(Fail(http::kStatusBadRequest, "unsupported cloudevents specversion: " + req->specversion));
  }
  // A missing type is answered with 404, while a type of the wrong form gets 400.
  if (req->method.empty()) return finish(Fail(http::kStatusNotFound, "missing cloudevents type"));
  const std::string& domain = normalizedDomain();
  constexpr std::string_view kSuffix = ".Request";
  std::string_view type = req->method;
  // The prefix and the suffix must not overlap ("com.tolvane.Request").
  if (type.size() < domain.size() + kSuffix.size() || type.substr(0, domain.size()) != domain ||
      type.substr(type.size() - kSuffix.size()) != kSuffix) {
    return finish(Fail(http::kStatusBadRequest, "unsupported cloudevents type: " + req->method));
  }
  // For example, domain "com.tolvane." and type "com.tolvane.State.Inspect.Request" give method
  // "State.Inspect".
  std::string method(type.substr(domain.size(), type.size() - domain.size() - kSuffix.size()));
  req->method = std::move(method);
  return finish({});
}

}  // namespace tolvane::rpc::cloudevents
