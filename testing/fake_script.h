// Scripted replies of the fake service: one JSON object per line, taken in order per
// method. Blank lines and lines starting with "#" are skipped.
//
//   {"method": "State.Stats", "data": {"d1": {...}}}           reply 200 with the data
//   {"method": "State.Stats", "status": 404, "error": "no such job"}
//   {"method": "*", "raw": {"status": 502, "header": {"Content-Type": ["text/html"]},
//                           "body": "<html>", "contentLength": 100, "bodyDelay": "1s"}}
//   {"method": "State.Inspect", "delay": "2s", "data": {}}      answer after 2s
//
// "*" entries answer the next request whatever its method: a raw one before the codec
// reads the request, any other once the request has been read as an event. A raw reply
// is sent exactly as written (a contentLength beyond the body cuts the reply short).
// Once a method's entries are used up, the registered method answers.
//
// A Script is shared by the server threads: Take is locked.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/refl.h"
#include "base/result.h"
#include "encoding/json/json.h"

namespace tvtesting {

struct RawReply {
  std::int64_t Status = 200;
  std::map<std::string, std::vector<std::string>> Header;
  std::string Body;
  std::optional<std::int64_t> ContentLength;  // the field sent; the body's length when absent
  std::string BodyDelay;                      // wait between the header fields and the body
};
REFL_DESCRIBE(RawReply, "fake.RawReply", REFL_FIELD(Status, .json = "status"), REFL_FIELD(Header, .json = "header"),
              REFL_FIELD(Body, .json = "body"), REFL_FIELD(ContentLength, .json = "contentLength"),
              REFL_FIELD(BodyDelay, .json = "bodyDelay"))

struct ScriptEntry {
  std::string Method;
  std::int64_t Status = 0;  // for "error": 0 means 500
  std::optional<std::string> Error;
  encoding::json::RawMessage Data;
  std::optional<RawReply> Raw;
  std::string Delay;  // wait before answering

  base::Duration delay{0}, bodyDelay{0};  // parsed from Delay and Raw->BodyDelay
};
REFL_DESCRIBE(ScriptEntry, "fake.ScriptEntry", REFL_FIELD(Method, .json = "method"),
              REFL_FIELD(Status, .json = "status"), REFL_FIELD(Error, .json = "error"),
              REFL_FIELD(Data, .json = "data"), REFL_FIELD(Raw, .json = "raw"), REFL_FIELD(Delay, .json = "delay"))

class Script {
 public:
  // Errors name the line: script line 3: <why>
  static base::Result<std::unique_ptr<Script>> Parse(std::string_view text);
  static base::Result<std::unique_ptr<Script>> Load(const std::string& path);

  // The next entry for method ("*" for the entries that answer any request); with
  // rawOnly, only when that entry is a raw reply.
  std::optional<ScriptEntry> Take(std::string_view method, bool rawOnly = false);

 private:
  std::mutex mu_;
  std::map<std::string, std::deque<ScriptEntry>, std::less<>> queues_;
};

}  // namespace tvtesting
