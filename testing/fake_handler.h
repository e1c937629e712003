// The fake tolvane service's request handling, usable in-process or behind the
// fake_tolvane program: every request is recorded, then answered by the script, the
// registered methods, or an error; a request for another path than the endpoint gets 404.
//
// A FakeHandler serves requests from any number of server threads at once: what it
// records is locked.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/http/message.h"
#include "base/http/server/server.h"
#include "base/refl.h"
#include "testing/fake_registry.h"
#include "testing/fake_script.h"
#include "tolvane/rpc/cloudevents/codec.h"

namespace tvtesting {

// One request as the fake received it; written as one JSON line per request.
struct Received {
  std::string Method;                                      // "POST"
  std::string Path;                                        // "/rpc"
  std::string Query;                                       // without "?"
  std::map<std::string, std::vector<std::string>> Header;  // canonical names
  std::string Body;
};
REFL_DESCRIBE(Received, "fake.Received", REFL_FIELD(Method, .json = "method"), REFL_FIELD(Path, .json = "path"),
              REFL_FIELD(Query, .json = "query"), REFL_FIELD(Header, .json = "header"),
              REFL_FIELD(Body, .json = "body"))

class FakeHandler {
 public:
  struct Options {
    std::string domain;              // the event-type domain it accepts
    std::string source = "tolvane";  // the event source of its replies
    std::string endpoint = "/rpc";   // the one path it answers; any other gets 404
    std::string recordPath;          // where to append the received requests; empty: none
    std::unique_ptr<Script> script;  // may be null
  };

  FakeHandler(Options opts, Registry registry);
  ~FakeHandler();

  // Answers one request. sleeper waits out delays (and returns false when the server
  // stops); null waits on the calling thread.
  void Serve(base::http::server::Writer& w, base::http::Request& req, const base::http::server::Server* sleeper);

  std::vector<Received> received() const;

 private:
  void Record(const base::http::Request& req, const std::string& body);
  void Answer(const ScriptEntry& e, base::http::server::Writer& w, base::http::Request& req);

  Options opts_;
  Registry registry_;
  tolvane::rpc::cloudevents::Codec codec_;
  mutable std::mutex mu_;
  std::vector<Received> received_;
  std::FILE* record_ = nullptr;
};

// The answer to a request that cannot be read as an event: the status and the message
// in the service's error body.
void WritePlainError(base::http::ResponseWriter& w, const base::Error& err);

}  // namespace tvtesting
