// The CloudEvents codec on hostile replies and requests. The input is split at the
// first two newlines: a Content-Type value, a second value (the reply's Ce-Specversion,
// the request's method and Ce-Time), then the body; the first byte picks the status. Both the client's reply reading and the server's request
// reading run on it; neither may crash, and every failure is an error value.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/http/message.h"
#include "base/http/response_writer.h"
#include "tolvane/rpc/cloudevents/codec.h"

namespace {

struct stats {
  std::int64_t Size = 0;
  std::int64_t Items = 0;
};
REFL_DESCRIBE(stats, "fuzz.stats", REFL_FIELD(Size), REFL_FIELD(Items))

std::string_view Cut(std::string_view& in) {
  auto nl = in.find('\n');
  std::string_view part = in.substr(0, nl);
  in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace http = base::http;
  namespace ce = tolvane::rpc::cloudevents;
  if (size == 0) return 0;
  static const int kStatuses[] = {200, 204, 302, 400, 404, 500, 502, 599};
  int status = kStatuses[data[0] % 8];
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view contentType = Cut(in);
  std::string_view version = Cut(in);

  ce::Codec codec;
  codec.Domain = "com.tolvane";
  codec.Source = "fuzz";

  http::Response resp;
  resp.StatusCode = status;
  resp.Header.Set("Content-Type", contentType);
  resp.Header.Set("Ce-Specversion", version);
  resp.Body = std::make_unique<http::BytesReader>(std::string(in));
  std::map<std::string, stats> reply;
  tolvane::rpc::TargetOf<std::map<std::string, stats>> target(&reply);
  // Any reply either decodes or fails with an error; only surviving it matters here.
  base::Ignore(codec.ReadResponse(resp, target));

  http::Request req;
  req.Method = "POST";
  req.Header.Set("Content-Type", contentType);
  req.Header.Set("Ce-Specversion", "1.0");
  req.Header.Set("Ce-Type", "com.tolvane." + std::string(version) + ".Request");
  req.Header.Set("Ce-Time", version);
  req.Body = std::make_unique<http::BytesReader>(std::string(in));
  http::ResponseRecorder w;
  auto [r, writer, err] = codec.ReadRequest(w, req);
  if (r != nullptr) {
    stats params;
    base::Error derr = r->Decode(&params);
    if (writer != nullptr) writer->WriteError(err ? err : derr);
  }
  return 0;
}
