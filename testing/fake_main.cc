// fake_tolvane: a stand-in for the tolvane service on the loopback address.
//
//   fake_tolvane [--port N] [--domain D] [--source S] [--record FILE] [--script FILE]
//                [--name=value ...]
//
// Prints its endpoint ("http://127.0.0.1:4771/rpc") as the first line of standard
// output once it listens; stops on SIGINT or SIGTERM. Settings it does not take itself
// go to the method groups (see fake_registry.h), which refuse the ones none of them
// reads; --help lists them all.
#include <malloc.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/heap.h"
#include "base/http/server/server.h"
#include "base/strconv.h"
#include "testing/fake_handler.h"
#include "testing/fake_registry.h"
#include "testing/fake_script.h"
#include "tolvane/rpc/defaults.h"

namespace {

constexpr std::string_view kUsage =
    "usage: fake_tolvane [--port N] [--domain D] [--source S] [--record FILE] [--script FILE] [--name=value ...]\n";

// The program's own settings; the method groups' follow them on the help page.
constexpr tvtesting::Setting kOwnSettings[] = {
    {"port", "N", "loopback port to listen on; 0 picks a free one", "4771"},
    {"domain", "D", "event-type domain of the requests it accepts", tolvane::rpc::kEventDomain},
    {"source", "S", "event source of its replies", "tolvane"},
    {"record", "FILE", "append every request received to FILE, one JSON line each", ""},
    {"script", "FILE", "answer from FILE's scripted replies before the methods (see testing/fake_script.h)", ""},
};

std::string HelpPage() {
  std::vector<tvtesting::Setting> all(std::begin(kOwnSettings), std::end(kOwnSettings));
  for (const tvtesting::Setting& s : tvtesting::MethodSettings()) all.push_back(s);
  return std::string(kUsage) +
         "\nA stand-in for the tolvane service on 127.0.0.1 that answers RPC calls on /rpc (any other\n"
         "path: 404) from simulated directors. It prints its endpoint once it listens and stops on\n"
         "SIGINT or SIGTERM. Settings are written --name=value or --name value:\n\n" +
         tvtesting::FormatSettings(all);
}

int Fail(std::string_view msg) {
  std::fprintf(stderr, "fake_tolvane: %.*s\n", static_cast<int>(msg.size()), msg.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Signals are taken by one thread with sigwait; every other thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Requests are served by a pool of worker threads. With one heap for all of them, kept
  // from request to request, a large reply is as quick on a thread's first request as on
  // its later ones, instead of faulting in a heap of the thread's own each time.
  mallopt(M_ARENA_MAX, 1);
  base::KeepFreedMemory();

  int port = 4771;
  tvtesting::Config cfg;
  tvtesting::FakeHandler::Options opts;
  opts.domain = std::string(tolvane::rpc::kEventDomain);
  std::string scriptPath;
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(HelpPage().c_str(), stdout);
      return 0;
    }
    if (arg.substr(0, 2) != "--" || arg.size() == 2)
      return Fail("unexpected argument " + std::string(arg) + "\n" + std::string(kUsage));
    std::string name, value;
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      name = std::string(arg.substr(2, eq - 2));
      value = std::string(arg.substr(eq + 1));
    } else {
      name = std::string(arg.substr(2));
      if (i + 1 >= argc) return Fail("flag needs a value: --" + name);
      value = argv[++i];
    }
    if (name == "port") {
      auto [n, err] = base::ParseInt(value, 10, 32);
      if (err || n < 0 || n > 65535) return Fail("invalid port \"" + value + "\"");
      port = static_cast<int>(n);
    } else if (name == "domain") {
      opts.domain = value;
    } else if (name == "source") {
      opts.source = value;
    } else if (name == "record") {
      opts.recordPath = value;
    } else if (name == "script") {
      scriptPath = value;
    } else {
      cfg.Set(name, value);
    }
  }
  if (!scriptPath.empty()) {
    auto [script, err] = tvtesting::Script::Load(scriptPath);
    if (err) return Fail(err.Text());
    opts.script = std::move(script);
  }
  tvtesting::Registry registry;
  if (base::Error err = tvtesting::RegisterMethods(registry, cfg)) return Fail(err.Text());

  tvtesting::FakeHandler handler(std::move(opts), std::move(registry));
  base::http::server::Server* self = nullptr;
  base::http::server::Server server(
      [&handler, &self](base::http::server::Writer& w, base::http::Request& req) { handler.Serve(w, req, self); });
  self = &server;
  auto [bound, err] = server.Listen("127.0.0.1", port);
  if (err) return Fail(err.Text());
  if (base::Error serr = server.Start()) return Fail(serr.Text());
  std::printf("http://127.0.0.1:%d/rpc\n", bound);
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stopSignals, &sig);
  server.Stop();
  return 0;
}
