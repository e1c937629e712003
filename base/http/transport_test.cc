#include "base/http/transport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "base/http/server/raw.h"
#include "base/http/server/server.h"

namespace base::http {
namespace {

using namespace std::chrono_literals;

// A large reply whose every byte tells its place, so that lost, doubled or reordered
// pieces show.
const std::string& BigBody() {
  static const std::string body = [] {
    std::string b(std::size_t{3} << 20, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
  }();
  return body;
}

// A local server that records what it received and answers by path.
class TransportTest : public ::testing::Test {
 protected:
  struct Seen {
    std::string method, target, remote, body;
    Header header;
  };

  void SetUp() override {
    server_ = std::make_unique<server::Server>([this](server::Writer& w, Request& req) { Handle(w, req); });
    auto [port, err] = server_->Listen("127.0.0.1", 0);
    ASSERT_FALSE(err) << err.Text();
    port_ = port;
    ASSERT_FALSE(server_->Start());
  }
  void TearDown() override { server_->Stop(); }

  void Handle(server::Writer& w, Request& req) {
    auto [body, err] = ReadAll(*req.Body);
    {
      std::lock_guard lock(mu_);
      seen_.push_back({req.Method, req.RequestURI, req.RemoteAddr, body, req.Header});
    }
    std::string path = req.URL ? req.URL->Path : "";
    if (path == "/redirect") {
      w.ResponseHeader().Set("Location", "/echo");
      w.WriteHeader(302);
      w.Write("moved");
    } else if (path == "/slow") {
      server_->Sleep(5s);
      w.Write("late");
    } else if (path == "/slow-body") {
      w.ResponseHeader().Set("Content-Type", "text/plain");
      w.DelayBody(5s);
      w.Write("late body");
    } else if (path == "/truncated") {
      w.ResponseHeader().Set("Content-Length", "100");
      w.Write("only this");
    } else if (path == "/big") {
      w.Write(BigBody());
    } else {
      w.ResponseHeader().Set("Content-Type", "text/plain");
      w.ResponseHeader().Add("X-Multi", "a");
      w.ResponseHeader().Add("X-Multi", "b");
      w.WriteHeader(201);
      w.Write("echo:" + body);
    }
  }

  std::string URLFor(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  Request Post(std::string_view path, std::string body = "") {
    Request req;
    req.Method = "POST";
    auto [u, err] = ParseURL(URLFor(path));
    EXPECT_FALSE(err) << err.Text();
    req.URL = u;
    req.ContentLength = static_cast<std::int64_t>(body.size());
    req.Body = std::make_unique<BytesReader>(std::move(body));
    return req;
  }

  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

  static std::string ReadBody(Response& resp) {
    auto [body, err] = ReadAll(*resp.Body);
    EXPECT_FALSE(err) << err.Text();
    EXPECT_FALSE(resp.Body->Close());
    return body;
  }

  std::unique_ptr<server::Server> server_;
  int port_ = 0;
  std::mutex mu_;
  std::vector<Seen> seen_;
  Transport transport_{[](const URL&) { return Result<std::optional<URL>>(); }};
};

TEST_F(TransportTest, SendsExactlyTheRequestAndReadsTheReply) {
  Request req = Post("/echo?x=1", "{\"a\":1}");
  req.Header.Set("Content-Type", "application/json");
  req.Header.Add("X-Two", "1");
  req.Header.Add("X-Two", "2");
  auto [resp, err] = transport_.RoundTrip(Context::Background(), req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(resp.StatusCode, 201);
  EXPECT_EQ(resp.Status, "201 Created");
  EXPECT_EQ(resp.Proto, "HTTP/1.1");
  EXPECT_EQ(resp.ProtoMajor, 1);
  EXPECT_EQ(resp.Header.Get("Content-Type"), "text/plain");
  ASSERT_NE(resp.Header.Values("X-Multi"), nullptr);
  EXPECT_EQ(*resp.Header.Values("X-Multi"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(resp.ContentLength, 12);
  EXPECT_EQ(ReadBody(resp), "echo:{\"a\":1}");

  auto s = seen();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].method, "POST");
  EXPECT_EQ(s[0].target, "/echo?x=1");
  EXPECT_EQ(s[0].body, "{\"a\":1}");
  EXPECT_EQ(s[0].header.Get("Content-Type"), "application/json");
  EXPECT_EQ(s[0].header.Get("Content-Length"), "7");
  ASSERT_NE(s[0].header.Values("X-Two"), nullptr);
  EXPECT_EQ(s[0].header.Values("X-Two")->size(), 2u);
  // None of curl's own defaults go out.
  for (auto name : {"Accept", "Expect", "User-Agent", "Transfer-Encoding", "Cookie"}) {
    EXPECT_FALSE(s[0].header.Has(name)) << name;
  }
}

TEST_F(TransportTest, ReusesTheConnectionAcrossExchanges) {
  for (int i = 0; i < 3; i++) {
    Request req = Post("/echo", "n");
    auto [resp, err] = transport_.RoundTrip(Context::Background(), req);
    ASSERT_FALSE(err) << err.Text();
    ReadBody(resp);
  }
  auto s = seen();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].remote, s[1].remote);
  EXPECT_EQ(s[1].remote, s[2].remote);
}

TEST_F(TransportTest, ConcurrentExchangesEachGetAConnection) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; i++) {
    threads.emplace_back([&, i] {
      Request req = Post("/echo", std::to_string(i));
      auto [resp, err] = transport_.RoundTrip(Context::Background(), req);
      if (!err && ReadBody(resp) == "echo:" + std::to_string(i)) ok++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 4);
}

TEST_F(TransportTest, RedirectsAreRepliesNotFollowed) {
  Request req = Post("/redirect", "x");
  auto [resp, err] = transport_.RoundTrip(Context::Background(), req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(resp.StatusCode, 302);
  EXPECT_EQ(resp.Header.Get("Location"), "/echo");
  EXPECT_EQ(ReadBody(resp), "moved");
  EXPECT_EQ(seen().size(), 1u);
}

TEST_F(TransportTest, ContextEndingMidExchangeAbortsAtOnce) {
  struct Case {
    const char* name;
    bool cancel;  // else a deadline
    const Error& want;
    const char* text;
  } cases[] = {
      {"cancel", true, ErrCanceled(), "context canceled"},
      {"deadline", false, ErrDeadlineExceeded(), "context deadline exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [ctx, cancel] = c.cancel ? WithCancel(Context::Background()) : WithTimeout(Context::Background(), 150ms);
    std::jthread canceller;
    if (c.cancel) {
      canceller = std::jthread([cancel = cancel] {
        std::this_thread::sleep_for(150ms);
        cancel();
      });
    }
    Request req = Post("/slow", "x");
    auto start = std::chrono::steady_clock::now();
    auto [resp, err] = transport_.RoundTrip(ctx, req);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Is(c.want));
    EXPECT_EQ(err.Text(), "Post \"" + URLFor("/slow") + "\": " + c.text);
    EXPECT_LT(took, 1s);
    cancel();
  }
}

TEST_F(TransportTest, ContextEndingWhileReadingTheBodyAbortsTheRead) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  Request req = Post("/slow-body");
  auto [resp, err] = transport_.RoundTrip(ctx, req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(resp.StatusCode, 200);
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(100ms);
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto [body, rerr] = ReadAll(*resp.Body);
  EXPECT_TRUE(rerr.Is(ErrCanceled())) << rerr.Text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(resp.Body->Close());
}

TEST_F(TransportTest, EndedContextSendsNothing) {
  auto [ctx, cancel] = WithDeadline(Context::Background(), std::chrono::steady_clock::now() - 1s);
  Request req = Post("/echo", "x");
  auto [resp, err] = transport_.RoundTrip(ctx, req);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Is(ErrDeadlineExceeded()));
  EXPECT_EQ(err.Text(), "Post \"" + URLFor("/echo") + "\": context deadline exceeded");
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(seen().empty());
}

TEST_F(TransportTest, TruncatedBodyIsAnUnexpectedEnd) {
  Request req = Post("/truncated");
  auto [resp, err] = transport_.RoundTrip(Context::Background(), req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(resp.ContentLength, 100);
  auto [body, rerr] = ReadAll(*resp.Body);
  EXPECT_EQ(body, "only this");
  EXPECT_TRUE(rerr.Is(ErrUnexpectedEOF())) << rerr.Text();
  EXPECT_FALSE(resp.Body->Close());
}

TEST_F(TransportTest, LargeBodyStreamsCompletely) {
  Request req = Post("/big");
  auto [resp, err] = transport_.RoundTrip(Context::Background(), req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(ReadBody(resp) == BigBody());
}

// Reads of every size, small ones while most of the reply waits, and the connection
// serves the next exchanges afterwards.
TEST_F(TransportTest, LargeBodyReadPieceByPiece) {
  for (int round = 0; round < 2; ++round) {
    Request req = Post("/big");
    auto [resp, err] = transport_.RoundTrip(Context::Background(), req);
    ASSERT_FALSE(err) << err.Text();
    std::this_thread::sleep_for(20ms);  // the reply piles up in front of the first read
    std::string got;
    std::vector<char> buf(300000);
    const std::size_t sizes[] = {1, 7, 4096, 65536, 65537, 100, 300000};
    for (std::size_t i = 0;; ++i) {
      auto [n, rerr] = resp.Body->Read(buf.data(), sizes[i % std::size(sizes)]);
      got.append(buf.data(), n);
      if (rerr) {
        EXPECT_TRUE(rerr == ErrEOF()) << rerr.Text();
        break;
      }
    }
    EXPECT_FALSE(resp.Body->Close());
    EXPECT_TRUE(got == BigBody()) << "round " << round << ": " << got.size() << " bytes";
    Request again = Post("/echo", "z");
    auto [resp2, err2] = transport_.RoundTrip(Context::Background(), again);
    ASSERT_FALSE(err2) << err2.Text();
    EXPECT_EQ(ReadBody(resp2), "echo:z");
  }
}

TEST_F(TransportTest, BodyClosedEarlyLeavesTheTransportUsable) {
  Request req = Post("/big");
  auto [resp, err] = transport_.RoundTrip(Context::Background(), req);
  ASSERT_FALSE(err) << err.Text();
  char buf[10];
  base::Ignore(resp.Body->Read(buf, sizeof buf));  // only starts the reply; its bytes are not checked
  EXPECT_FALSE(resp.Body->Close());
  auto [n, rerr] = resp.Body->Read(buf, sizeof buf);
  EXPECT_TRUE(rerr);
  Request again = Post("/echo", "y");
  auto [resp2, err2] = transport_.RoundTrip(Context::Background(), again);
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(ReadBody(resp2), "echo:y");
}

TEST_F(TransportTest, BadRequestsFailBeforeSending) {
  struct Case {
    const char* name;
    std::string url;
    Header header;
    std::string want;
  } cases[] = {
      {"scheme", "ftp://127.0.0.1/x", {}, "Post \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
      {"value",
       URLFor("/echo"),
       {{"X-Bad", {"a\r\nX-Injected: 1"}}},
       "Post \"" + URLFor("/echo") + "\": net/http: invalid header field value for \"X-Bad\""},
      {"name",
       URLFor("/echo"),
       {{"Bad Name", {"v"}}},
       "Post \"" + URLFor("/echo") + "\": net/http: invalid header field name \"Bad Name\""},
      {"password hidden",
       "ftp://user:secret@127.0.0.1/x",
       {},
       "Post \"ftp://user:***@127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
  };
  for (const auto& c : cases) {
    Request req = Post("/");
    req.URL = ParseURL(c.url).value;
    req.Header = c.header;
    auto [resp, err] = transport_.RoundTrip(Context::Background(), req);
    EXPECT_EQ(err.Text(), c.want) << c.name;
  }
  EXPECT_TRUE(seen().empty());
}

// The URL of a raw server's port.
std::string RawURL(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/rpc"; }

Request RawPost(int port) {
  Request req;
  req.Method = "POST";
  req.URL = ParseURL(RawURL(port)).value;
  req.Body = std::make_unique<BytesReader>("{}");
  req.ContentLength = 2;
  return req;
}

// A reply whose body never ends, sent as fast as the client takes it: the context's
// end stops the reading at once, though bytes keep arriving.
TEST(Transport, ContextEndsAReplyThatKeepsArriving) {
  server::RawServer srv([](server::RawConn& c, std::string_view) {
    c.Close();
    if (!c.Write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n")) return;
    const std::string chunk(64 * 1024, 'a');
    auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until && c.Write(chunk)) {
    }
  });
  auto [port, lerr] = srv.Start();
  ASSERT_FALSE(lerr) << lerr.Text();
  Transport t([](const URL&) { return Result<std::optional<URL>>(); });

  struct Case {
    const char* name;
    bool cancel;  // else a deadline
    const Error& want;
  } cases[] = {{"deadline", false, ErrDeadlineExceeded()}, {"cancel", true, ErrCanceled()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto end = std::chrono::steady_clock::now() + 400ms;
    auto [ctx, cancel] = c.cancel ? WithCancel(Context::Background()) : WithDeadline(Context::Background(), end);
    std::jthread canceller;
    if (c.cancel) {
      canceller = std::jthread([cancel = cancel, end] {
        std::this_thread::sleep_until(end);
        cancel();
      });
    }
    Request req = RawPost(port);
    auto [resp, err] = t.RoundTrip(ctx, req);
    ASSERT_FALSE(err) << err.Text();
    std::vector<char> buf(4096);  // small reads, so that bytes are always waiting
    std::uint64_t got = 0;
    Error rerr;
    while (!rerr) {
      auto [n, e] = resp.Body->Read(buf.data(), buf.size());
      got += n;
      rerr = e;
      std::this_thread::sleep_for(100us);  // a reader slower than the sender, as a decoder is
    }
    auto late = std::chrono::steady_clock::now() - end;
    EXPECT_TRUE(rerr.Is(c.want)) << rerr.Text();
    EXPECT_LT(late, 200ms) << "the reading went on after the context ended";
    EXPECT_GT(got, 0u);
    EXPECT_FALSE(resp.Body->Close());
  }
}

// Several Content-Length fields must agree; when they do not, the reply cannot be
// framed: the exchange fails and its connection is not used again.
TEST(Transport, ConflictingContentLengthsFailTheExchange) {
  struct Case {
    const char* name;
    std::string fields, body;
    std::string err;  // empty: the reply is read
    int connections;  // for this exchange and the next
  } cases[] = {
      {"conflicting", "Content-Length: 5\r\nContent-Length: 21\r\n", "hello, and 16 more...",
       "http: conflicting Content-Length values \"5\" and \"21\"", 2},
      {"conflicting list", "Content-Length: 21, 5\r\n", "hello, and 16 more...",
       "http: conflicting Content-Length values \"21\" and \"5\"", 2},
      {"invalid", "Content-Length: 5x\r\n", "hello", "http: invalid Content-Length \"5x\"", 2},
      {"repeated", "Content-Length: 5\r\nContent-Length: 5\r\n", "hello", "", 1},
      {"list", "Content-Length: 5, 5\r\n", "hello", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int served = 0;
    server::RawServer srv([&](server::RawConn& conn, std::string_view) {
      if (served++ == 0) {
        conn.Write("HTTP/1.1 200 OK\r\n" + c.fields + "\r\n" + c.body);
      } else {
        conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      }
    });
    auto [port, lerr] = srv.Start();
    ASSERT_FALSE(lerr) << lerr.Text();
    Transport t([](const URL&) { return Result<std::optional<URL>>(); });

    Request req = RawPost(port);
    auto [resp, err] = t.RoundTrip(Context::Background(), req);
    if (c.err.empty()) {
      ASSERT_FALSE(err) << err.Text();
      EXPECT_EQ(resp.ContentLength, 5);
      EXPECT_EQ(ReadAll(*resp.Body).value, "hello");
      EXPECT_FALSE(resp.Body->Close());
    } else {
      EXPECT_EQ(err.Text(), "Post \"" + RawURL(port) + "\": " + c.err);
    }
    Request next = RawPost(port);
    auto [resp2, err2] = t.RoundTrip(Context::Background(), next);
    ASSERT_FALSE(err2) << err2.Text();
    EXPECT_EQ(ReadAll(*resp2.Body).value, "ok");
    EXPECT_FALSE(resp2.Body->Close());
    EXPECT_EQ(srv.Accepted(), c.connections);
  }
}

TEST(Transport, ConnectionRefusedNamesOperationURLAndReason) {
  Transport t([](const URL&) { return Result<std::optional<URL>>(); });
  Request req;
  req.Method = "POST";
  req.URL = ParseURL("http://127.0.0.1:1/rpc").value;
  auto [resp, err] = t.RoundTrip(Context::Background(), req);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "Post \"http://127.0.0.1:1/rpc\": connection refused");
  ASSERT_NE(As<URLError>(err), nullptr);
  EXPECT_EQ(As<URLError>(err)->Op, "Post");
  EXPECT_EQ(As<base::URLError>(err), As<URLError>(err));  // one URL error type for all callers
}

bool CurlLoaded() {
  void* lib = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
  return lib != nullptr && dlsym(lib, "curl_global_init") != nullptr;
}

// An exchange to a port nobody listens on, run in a fresh copy of this program: prints
// whether libcurl was loaded before and after it, and the exchange's error.
void RefusedExchangeAndExit() {
  bool before = CurlLoaded();
  Transport t([](const URL&) { return Result<std::optional<URL>>(); });
  Request req;
  req.Method = "POST";
  req.URL = ParseURL("http://127.0.0.1:1/rpc").value;
  auto [resp, err] = t.RoundTrip(Context::Background(), req);
  std::fprintf(stderr, "before=%d after=%d: %s\n", before, CurlLoaded(), err.Text().c_str());
  std::_Exit(err ? 1 : 0);
}

// The programs start without libcurl: it is loaded at the first exchange.
TEST(TransportDeathTest, LibcurlIsLoadedAtTheFirstExchange) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RefusedExchangeAndExit(), ::testing::ExitedWithCode(1),
              "before=0 after=1: Post \"http://127.0.0.1:1/rpc\": connection refused");
}

// A libcurl that cannot be loaded, or is not libcurl, fails the exchange with the
// loader's reason; nothing crashes.
TEST(TransportDeathTest, UnloadableLibcurlFailsTheExchange) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* libm = dlopen("libm.so.6", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(libm, nullptr);
  link_map* lm = nullptr;
  ASSERT_EQ(dlinfo(libm, RTLD_DI_LINKMAP, &lm), 0);
  std::string libmPath = lm->l_name;

  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::string want;
  } cases[] = {
      {"not a shared object", [](const std::filesystem::path& p) { std::ofstream(p) << "not ELF"; },
       "libcurl.so.4: (invalid ELF header|file too short)"},
      {"no curl functions", [&](const std::filesystem::path& p) { std::filesystem::create_symlink(libmPath, p); },
       "undefined symbol: curl_global_init"},
  };
  std::filesystem::path base = std::filesystem::temp_directory_path() / ("tv-transport-" + std::to_string(getpid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path dir = base / c.name;
    std::filesystem::create_directories(dir);
    c.make(dir / "libcurl.so.4");
    setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
    EXPECT_EXIT(RefusedExchangeAndExit(), ::testing::ExitedWithCode(1),
                "before=0 after=0: Post \"http://127.0.0.1:1/rpc\": loading libcurl.so.4: .*" + c.want);
    unsetenv("LD_LIBRARY_PATH");
  }
  std::filesystem::remove_all(base);
}

// A request for a remote host goes to the proxy; one for a loopback address never does,
// whatever the environment says.
TEST_F(TransportTest, ProxiesFromTheEnvironmentSkipLoopback) {
  std::string proxy = URLFor("");
  setenv("HTTP_PROXY", proxy.c_str(), 1);
  setenv("NO_PROXY", "", 1);
  Transport fromEnv;
  unsetenv("HTTP_PROXY");
  unsetenv("NO_PROXY");

  Request direct = Post("/echo", "direct");
  direct.URL = ParseURL("http://localhost:" + std::to_string(port_) + "/echo").value;
  auto [r1, e1] = fromEnv.RoundTrip(Context::Background(), direct);
  ASSERT_FALSE(e1) << e1.Text();
  ReadBody(r1);

  Request viaProxy = Post("/echo", "proxied");
  viaProxy.URL = ParseURL("http://tolvane.invalid/rpc").value;
  auto [r2, e2] = fromEnv.RoundTrip(Context::Background(), viaProxy);
  ASSERT_FALSE(e2) << e2.Text();
  ReadBody(r2);

  auto s = seen();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].target, "/echo");
  EXPECT_EQ(s[1].target, "http://tolvane.invalid/rpc");  // the absolute form a proxy gets
  EXPECT_EQ(s[1].header.Get("Host"), "tolvane.invalid");
}

}  // namespace
}  // namespace base::http
