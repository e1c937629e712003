// Runs the fake tolvane service as a child process for tests.
//
//   auto [fake, err] = tvtesting::FakeService::Start({.script = {
//       R"({"method": "State.Stats", "data": {"d1": {}}})"}});
//   ... point the client at fake->URL() ...
//   auto [received, rerr] = fake->Requests();   // what it got, in order
//
// A FakeService is one test's: its calls are not synchronised.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "base/result.h"
#include "testing/fake_handler.h"

namespace tvtesting {

struct FakeOptions {
  std::vector<std::string> script;  // script lines (see fake_script.h)
  std::vector<std::string> args;    // further flags, e.g. "--directors=3"
  std::string domain;               // empty: the service's own domain
};

class FakeService {
 public:
  // Starts the program and waits until it listens on a free loopback port.
  static base::Result<std::unique_ptr<FakeService>> Start(FakeOptions opts = {});
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  const std::string& URL() const { return url_; }  // "http://127.0.0.1:<port>/rpc"
  int Port() const { return port_; }
  pid_t pid() const { return pid_; }

  // The requests received so far, in order.
  base::Result<std::vector<Received>> Requests() const;
  // Stops the program (SIGTERM) and waits for it; an error when it did not end well.
  base::Error Stop();

 private:
  FakeService() = default;

  pid_t pid_ = -1;
  int port_ = 0;
  int stdout_ = -1;
  std::string url_, dir_, recordPath_;
};

// The fake_tolvane program: $TV_FAKE_TOLVANE, else the one built with this library.
std::string FakeProgramPath();

}  // namespace tvtesting
