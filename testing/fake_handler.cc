/*
 * Records each request, then answers from a fixed order: a raw "*" script entry, the codec's
 * reading of the event, a "*" or per-method script entry, a registered method, and last a 404 for
 * an unknown method. A path other than the endpoint gets a 404 before the script is looked at.
 * WriteRaw and WritePlainError write straight to the HTTP writer; the other replies go through the
 * codec's response writer.
 */
#include "testing/fake_handler.h"

#include <thread>

#include "base/http/status.h"
#include "base/quote.h"
#include "encoding/json/json.h"
#include "tolvane/rpc/error.h"

namespace tvtesting {
namespace {

namespace http = base::http;

// The call's reply as it came in the script: JSON text written unchanged.
class rawValue final : public tolvane::rpc::Value {
 public:
  // Only a reference is kept, so the message must outlive this value; Serve builds one around the
  // entry's Data inside the single WriteResponse call.
  explicit rawValue(const encoding::json::RawMessage& m) : m_(m) {}
  base::Result<std::string> MarshalJSON() const override { return m_.str(); }

 private:
  const encoding::json::RawMessage& m_;
};

void WriteRaw(const ScriptEntry& e, http::server::Writer& w) {
  const RawReply& raw = *e.Raw;
  for (const auto& [name, values] : raw.Header) {
    for (const auto& v : values) w.ResponseHeader().Add(name, v);
  }
  // Set after the script's own header fields, so it overrides any Content-Length given among them.
  if (raw.ContentLength) w.ResponseHeader().Set("Content-Length", std::to_string(*raw.ContentLength));
  w.DelayBody(e.bodyDelay);
  w.WriteHeader(static_cast<int>(raw.Status));
  w.Write(raw.Body);
}

}  // namespace

void WritePlainError(http::ResponseWriter& w, const base::Error& err) {
  auto [status, inner] = tolvane::rpc::cloudevents::unwrapError(err);
  std::string text = "{\"error\":";
  // If marshaling fails, the message becomes an empty JSON string.
  auto [quoted, qerr] = encoding::json::Marshal(inner ? inner.Text() : std::string());
  text += qerr ? "\"\"" : quoted;
  text += "}";
  w.ResponseHeader().Set("Content-Type", "application/json; charset=utf-8");
  w.ResponseHeader().Set("Ce-Specversion", "1.0");
  // A status outside 100 to 999, such as 0, is sent as 500.
  w.WriteHeader(status >= 100 && status <= 999 ? status : 500);
  w.Write(text);
}

FakeHandler::FakeHandler(Options opts, Registry registry) : opts_(std::move(opts)), registry_(std::move(registry)) {
  codec_.Domain = opts_.domain;
  codec_.Source = opts_.source;
  // If fopen fails, record_ stays null and requests are kept only in memory.
  if (!opts_.recordPath.empty()) record_ = std::fopen(opts_.recordPath.c_str(), "ab");
}

FakeHandler::~FakeHandler() {
  if (record_ != nullptr) std::fclose(record_);
}

std::vector<Received> FakeHandler::received() const {
  std::lock_guard lock(mu_);
  return received_;
}

void FakeHandler::Record(const http::Request& req, const std::string& body) {
  Received r;
  r.Method = req.Method;
  if (req.URL) {
    r.Path = req.URL->Path;
    r.Query = req.URL->RawQuery;
  }
  for (const auto& [name, values] : req.Header) r.Header[name] = values;
  r.Body = body;
  // The file write shares the lock with the push, so lines from concurrent threads never
  // interleave and the file's order matches received_; the flush makes each line visible to a
  // reader at once.
  std::lock_guard lock(mu_);
  if (record_ != nullptr) {
    auto [line, err] = encoding::json::Marshal(r);
    // A request that cannot be marshaled is still kept in received_.
    if (!err) {
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), record_);
      std::fflush(record_);
    }
  }
  received_.push_back(std::move(r));
}

void FakeHandler::Serve(http::server::Writer& w, http::Request& req, const http::server::Server* sleeper) {
  std::string body;
  if (req.Body != nullptr) body = http::ReadAll(*req.Body).value;
  Record(req, body);
  // ReadAll consumed the body, so a fresh reader over the same bytes lets the codec read it again.
  req.Body = std::make_unique<http::BytesReader>(body);
  if (const std::string path = req.URL ? req.URL->Path : ""; path != opts_.endpoint) {
    WritePlainError(w, tolvane::rpc::NewErrorWithStatus(
                           base::Errorf("no such path {} (the RPC endpoint is {})", base::Quote(path), opts_.endpoint),
                           http::kStatusNotFound));
    return;
  }

  auto wait = [sleeper](base::Duration d) {
    // The result is false only when the sleeper reports that the server is stopping; the callers
    // then write nothing.
    if (d.count() <= 0) return true;
    if (sleeper != nullptr) return sleeper->Sleep(d);
    std::this_thread::sleep_for(d);
    return true;
  };

  // A raw reply needs no event; the other "*" entries answer the next request read.
  if (auto raw = opts_.script ? opts_.script->Take("*", true) : std::nullopt) {
    if (wait(raw->delay)) WriteRaw(*raw, w);
    return;
  }

  auto [rpcReq, writer, err] = codec_.ReadRequest(w, req);
  // Without a writer there is no event reply to use, so the error goes out as a plain JSON body.
  if (err && writer == nullptr) {
    WritePlainError(w, err);
    return;
  }
  if (err) {
    writer->WriteError(err);
    return;
  }

  std::optional<ScriptEntry> entry;
  if (opts_.script) {
    // "*" entries come before those queued for the call's own method.
    entry = opts_.script->Take("*");
    if (!entry) entry = opts_.script->Take(rpcReq->Method());
  }
  if (entry) {
    if (!wait(entry->delay)) return;
    if (entry->Raw) {
      WriteRaw(*entry, w);
    } else if (entry->Error) {
      base::Error e = base::New(*entry->Error);
      // A script status of 0 leaves the error without a status of its own.
      writer->WriteError(entry->Status == 0 ? e : tolvane::rpc::NewErrorWithStatus(e, static_cast<int>(entry->Status)));
    } else {
      writer->WriteResponse(rawValue(entry->Data));
    }
    return;
  }
  if (const Method* m = registry_.Find(rpcReq->Method())) {
    (*m)(*rpcReq, *writer);
    return;
  }
  writer->WriteError(
      tolvane::rpc::NewErrorWithStatus(base::New("unknown method: " + rpcReq->Method()), http::kStatusNotFound));
}

}  // namespace tvtesting
