#include "base/http/transport.h"

// Only curl's types and constants come from its header: the library itself is loaded at
// the first exchange, so that programs which never send a request (or only print their
// help) do not pay for loading it and the dozens of libraries it needs.
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "base/ascii.h"
#include "base/bytebuffer.h"
#include "base/http/reply_head.h"
#include "base/quote.h"

namespace base::http {
namespace {

constexpr std::size_t kMaxIdle = 4;
// How much curl reads from the socket at a time.
constexpr long kReceiveBuffer = 512 * 1024;
constexpr const char* kCurlLibrary = "libcurl.so.4";

// The curl functions the transport calls, with the header's own signatures.
struct CurlLib {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_reset) easy_reset;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_pause) easy_pause;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_wakeup) multi_wakeup;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_strerror) multi_strerror;
};

struct LoadedCurl {
  CurlLib lib{};
  Error err;  // why the library could not be used
};

LoadedCurl Load() {
  LoadedCurl out;
  auto failed = [&out](const char* why) {
    out.err = Errorf("loading {}: {}", kCurlLibrary, why != nullptr ? why : "unknown reason");
    return out;
  };
  void* handle = dlopen(kCurlLibrary, RTLD_LAZY | RTLD_LOCAL);  // kept for the whole process
  if (handle == nullptr) return failed(dlerror());
  const char* missing = nullptr;
  auto get = [&](auto& fn, const char* name) {
    if (missing != nullptr) return;
    dlerror();
    if (void* sym = dlsym(handle, name)) fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    else missing = name;
  };
  CurlLib& l = out.lib;
  get(l.global_init, "curl_global_init");
  get(l.easy_init, "curl_easy_init");
  get(l.easy_cleanup, "curl_easy_cleanup");
  get(l.easy_reset, "curl_easy_reset");
  get(l.easy_setopt, "curl_easy_setopt");
  get(l.easy_getinfo, "curl_easy_getinfo");
  get(l.easy_strerror, "curl_easy_strerror");
  get(l.easy_pause, "curl_easy_pause");
  get(l.slist_append, "curl_slist_append");
  get(l.slist_free_all, "curl_slist_free_all");
  get(l.multi_init, "curl_multi_init");
  get(l.multi_cleanup, "curl_multi_cleanup");
  get(l.multi_add_handle, "curl_multi_add_handle");
  get(l.multi_remove_handle, "curl_multi_remove_handle");
  get(l.multi_perform, "curl_multi_perform");
  get(l.multi_poll, "curl_multi_poll");
  get(l.multi_wakeup, "curl_multi_wakeup");
  get(l.multi_info_read, "curl_multi_info_read");
  get(l.multi_strerror, "curl_multi_strerror");
  if (missing != nullptr) {
    std::string why = fmt::format("no symbol {}", missing);
    if (const char* text = dlerror()) why = text;
    dlclose(handle);
    return failed(why.c_str());
  }
  if (CURLcode rc = l.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return failed(fmt::format("curl_global_init: {}", l.easy_strerror(rc)).c_str());
  }
  return out;
}

// Loads the library and runs curl_global_init, once for the whole process.
const LoadedCurl& LoadCurl() {
  static const LoadedCurl loaded = Load();
  return loaded;
}

// The functions; only called once LoadCurl() has succeeded.
const CurlLib& Curl() { return LoadCurl().lib; }

// curl reads an option's value as a long, a curl_off_t or a pointer: an int would be
// read as garbage through the variadic call.
template <class T>
void SetOpt(CURL* e, CURLoption opt, T value) {
  static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T>,
                "curl options take a long, a curl_off_t or a pointer");
  Curl().easy_setopt(e, opt, value);
}

std::string LowerFirst(std::string s) {
  if (!s.empty()) s[0] = ascii::ToLower(s[0]);
  return s;
}

std::string ErrnoText(long e) {
  char buf[256];
  return LowerFirst(strerror_r(static_cast<int>(e), buf, sizeof buf));
}

// "POST" -> "Post", as failed exchanges name their operation.
std::string OpName(std::string_view method) {
  if (method.empty()) return {};
  return method[0] + ascii::ToLower(method.substr(1));
}

// The URL's text with the password, if any, replaced by "***".
std::string RedactedURL(const URL& u) {
  if (u.User.find(':') == std::string::npos) return u.String();
  URL copy = u;
  copy.User = u.User.substr(0, u.User.find(':')) + ":***";
  return copy.String();
}

bool ValidMethod(std::string_view m) { return ValidHeaderFieldName(m); }

// One easy handle in its own multi handle. The multi handle keeps the connection cache,
// so exchanges that reuse a Conn reuse its connections.
struct Wake {
  std::mutex mu;
  CURLM* multi = nullptr;
};

struct Conn {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::shared_ptr<Wake> wake = std::make_shared<Wake>();

  // The exchange in progress.
  curl_slist* fields = nullptr;
  std::string upload;
  char errbuf[CURL_ERROR_SIZE] = {};
  bool attached = false;
  bool proxied = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  // A reply that could not be read (a malformed head, its framing, no memory left): the
  // transfer is aborted and the connection is not used again.
  Error fault;
  ReplyHead head;
  std::string body;
  std::size_t bodyOff = 0;
  static constexpr std::size_t kKeptBuffer = 256 * 1024;
  // The buffer of a read waiting for reply bytes while body holds none: the transfer
  // writes into it directly, and only what does not fit goes to body.
  char* direct = nullptr;
  std::size_t directCap = 0, directLen = 0;
  // Reply bytes held in body beyond this pause the transfer until a read takes them:
  // the rest of a large reply waits in the socket, not in a second copy here.
  static constexpr std::size_t kHeldLimit = 64 * 1024;
  bool paused = false;

  // Lets a paused transfer go on; curl may hand over what it kept at once.
  void Resume() {
    if (!paused) return;
    paused = false;
    Curl().easy_pause(easy, CURLPAUSE_CONT);
  }

  Conn() {
    multi = Curl().multi_init();
    easy = Curl().easy_init();
    wake->multi = multi;
  }
  ~Conn() {
    Detach();
    {
      std::lock_guard lock(wake->mu);
      wake->multi = nullptr;
    }
    if (fields != nullptr) Curl().slist_free_all(fields);
    if (easy != nullptr) Curl().easy_cleanup(easy);
    if (multi != nullptr) Curl().multi_cleanup(multi);
  }
  bool ok() const { return multi != nullptr && easy != nullptr; }

  void Reset() {
    Resume();  // a handle is never handed to the next exchange paused
    if (fields != nullptr) Curl().slist_free_all(fields);
    fields = nullptr;
    upload.clear();
    errbuf[0] = 0;
    proxied = done = false;
    result = CURLE_OK;
    fault = {};
    head = ReplyHead();
    body.clear();
    bodyOff = 0;
    direct = nullptr;
    directCap = directLen = 0;
    // An idle connection keeps no large request or reply buffer alive.
    if (upload.capacity() > kKeptBuffer) std::string().swap(upload);
    if (body.capacity() > kKeptBuffer) std::string().swap(body);
  }

  void Detach() {
    if (attached) Curl().multi_remove_handle(multi, easy);
    attached = false;
  }

  void Collect() {
    int left = 0;
    while (CURLMsg* msg = Curl().multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        done = true;
        result = msg->data.result;
      }
    }
  }

  void Perform() {
    int running = 0;
    CURLMcode mc = Curl().multi_perform(multi, &running);
    if (mc != CURLM_OK && mc != CURLM_CALL_MULTI_PERFORM) {
      done = true;
      result = CURLE_FAILED_INIT;
      std::snprintf(errbuf, sizeof errbuf, "%s", Curl().multi_strerror(mc));
      return;
    }
    Collect();
  }

  // Drives the transfer until ready() holds or it ends; the context's error when the
  // context has ended, whether or not reply bytes keep coming.
  template <class Ready>
  Error Pump(const Context& ctx, Ready ready) {
    for (;;) {
      if (Error err = ctx.Err()) return err;
      Perform();
      if (done || ready()) return {};
      int timeoutMs = 1000;
      if (auto deadline = ctx.Deadline()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
        timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, timeoutMs));
      }
      Curl().multi_poll(multi, nullptr, 0, timeoutMs, nullptr);
      if (Error err = ctx.Err()) return err;
    }
  }

  // The reason of a failed transfer, as a short text of its own.
  Error Reason() const {
    if (fault) return fault;
    long osErr = 0;
    Curl().easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErr);
    std::string prefix = proxied ? "proxyconnect tcp: " : "";
    switch (result) {
      case CURLE_COULDNT_CONNECT:
        if (osErr != 0) return New(prefix + ErrnoText(osErr));
        break;
      case CURLE_COULDNT_RESOLVE_HOST:
        return New("no such host");
      case CURLE_COULDNT_RESOLVE_PROXY:
        return New("proxyconnect tcp: no such host");
      case CURLE_GOT_NOTHING:
        return ErrEOF();
      case CURLE_PARTIAL_FILE:
        return ErrUnexpectedEOF();
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
        if (osErr != 0) return New(ErrnoText(osErr));
        break;
      default:
        break;
    }
    std::string text = errbuf[0] != 0 ? std::string(errbuf) : std::string(Curl().easy_strerror(result));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return New(LowerFirst(text));
  }

  // curl's callbacks are C code: nothing may be thrown through them. Returning a count
  // other than the one offered aborts the transfer.
  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t n, void* self) {
    auto* c = static_cast<Conn*>(self);
    try {
      if (!c->fault) c->fault = c->head.Line(std::string_view(data, size * n));
    } catch (const std::bad_alloc&) {
      c->fault = OutOfMemoryError(
          [] { return Errorf("reading the reply's header fields: {}", Wrap(ErrOutOfMemory())); });
    }
    return c->fault ? 0 : size * n;
  }
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t n, void* self) {
    auto* c = static_cast<Conn*>(self);
    try {
      return c->TakeBody(data, size * n);
    } catch (const std::bad_alloc&) {
      c->fault = OutOfMemoryError([] { return Errorf("reading the reply body: {}", Wrap(ErrOutOfMemory())); });
      return 0;
    }
  }
  // Reply bytes go straight into a waiting read's buffer; what does not fit is held,
  // up to kHeldLimit, beyond which the transfer pauses.
  std::size_t TakeBody(const char* data, std::size_t len) {
    std::size_t k = 0;
    if (direct != nullptr) {
      k = std::min(len, directCap - directLen);
      std::memcpy(direct + directLen, data, k);
      directLen += k;
    }
    if (k == len) return len;
    if (bodyOff > 0 && bodyOff == body.size()) {
      body.clear();
      bodyOff = 0;
    }
    if (k == 0 && body.size() - bodyOff >= kHeldLimit) {
      paused = true;
      return CURL_WRITEFUNC_PAUSE;  // nothing taken: curl offers it again on resuming
    }
    body.append(data + k, len - k);
    return len;
  }
};

}  // namespace

struct Transport::Pool {
  std::mutex mu;
  std::vector<std::unique_ptr<Conn>> idle;

  std::unique_ptr<Conn> Take() {
    {
      std::lock_guard lock(mu);
      if (!idle.empty()) {
        auto c = std::move(idle.back());
        idle.pop_back();
        return c;
      }
    }
    return std::make_unique<Conn>();
  }
  void Put(std::unique_ptr<Conn> c) {
    c->Detach();
    c->Reset();
    std::lock_guard lock(mu);
    if (idle.size() < kMaxIdle) idle.push_back(std::move(c));
  }
};

namespace {

// The reply body: reads drive the transfer further, bound to the exchange's context.
class CurlBody : public ReadCloser {
 public:
  CurlBody(std::shared_ptr<Transport::Pool> pool, std::unique_ptr<Conn> conn, Context ctx, WakeupRegistration reg)
      : pool_(std::move(pool)), conn_(std::move(conn)), ctx_(std::move(ctx)), reg_(std::move(reg)) {}
  // A body dropped unread is closed here; nobody is left to hear how that went.
  ~CurlBody() override { base::Ignore(Close()); }

  Result<std::size_t> Read(char* buf, std::size_t n) override {
    if (closed_) return Result<std::size_t>(0, New("http: read on closed response body"));
    if (err_) return Result<std::size_t>(0, err_);
    // A reply that keeps arriving, or waits here already, does not outlive its context.
    if (Error err = ctx_.Err()) {
      err_ = err;
      Finish();
      return Result<std::size_t>(0, err_);
    }
    if (n == 0) return std::size_t{0};
    for (;;) {
      Conn& c = *conn_;
      if (c.bodyOff < c.body.size()) {
        std::size_t k = std::min(n, c.body.size() - c.bodyOff);
        std::memcpy(buf, c.body.data() + c.bodyOff, k);
        c.bodyOff += k;
        return k;
      }
      if (c.done) {
        err_ = c.result == CURLE_OK ? ErrEOF() : c.Reason();
        Finish();
        return Result<std::size_t>(0, err_);
      }
      c.direct = buf;
      c.directCap = n;
      c.directLen = 0;
      c.Resume();
      Error err = c.directLen > 0 ? Error()
                                  : c.Pump(ctx_, [&c] { return c.directLen > 0 || c.bodyOff < c.body.size(); });
      const std::size_t got = c.directLen;
      c.direct = nullptr;
      c.directCap = c.directLen = 0;
      if (got > 0) return got;
      if (err) {
        err_ = err;
        Finish();
        return Result<std::size_t>(0, err_);
      }
    }
  }

  Error Close() override {
    if (closed_) return {};
    closed_ = true;
    if (conn_ != nullptr && !conn_->done) {
      // The rest of a small reply is usually here already: take it without waiting, so
      // that the connection can serve the next exchange. Otherwise the transfer is
      // dropped with its connection.
      for (int i = 0; i < 4 && !conn_->done; i++) {
        conn_->body.clear();
        conn_->bodyOff = 0;
        conn_->Resume();
        conn_->Perform();
      }
    }
    Finish();
    return {};
  }

 private:
  void Finish() {
    reg_.Reset();
    if (conn_ == nullptr) return;
    if (conn_->fault) conn_.reset();  // a reply that could not be read: its connection goes too
    else pool_->Put(std::move(conn_));
  }

  std::shared_ptr<Transport::Pool> pool_;
  std::unique_ptr<Conn> conn_;
  Context ctx_;
  WakeupRegistration reg_;
  Error err_;
  bool closed_ = false;
};

}  // namespace

std::string URLError::Message() const { return fmt::format("{} {}: {}", Op, Quote(URL), Err.Text()); }

Transport::Transport() : Transport([cfg = ProxyConfig::FromEnvironment()](const URL& u) { return cfg.ProxyFor(u); }) {}

Transport::Transport(ProxyFunc proxy) : proxy_(std::move(proxy)), pool_(std::make_shared<Pool>()) {}

Transport::~Transport() = default;

void Transport::CloseIdleConnections() {
  std::vector<std::unique_ptr<Conn>> idle;
  std::lock_guard lock(pool_->mu);
  idle.swap(pool_->idle);
}

Result<Response> Transport::RoundTrip(const Context& ctx, Request& req) {
  std::unique_ptr<ReadCloser> reqBody = std::move(req.Body);
  struct CloseBody {
    ReadCloser* b;
    ~CloseBody() {
      // The request is sent or abandoned; closing its body cannot change the outcome.
      if (b != nullptr) base::Ignore(b->Close());
    }
  } closeBody{reqBody.get()};

  std::string method = req.Method.empty() ? "GET" : req.Method;
  if (!req.URL) return New("http: nil Request.URL");
  const URL& u = *req.URL;
  auto fail = [&](Error err) { return Make<URLError>(OpName(method), RedactedURL(u), std::move(err)); };

  if (!ValidMethod(method)) return fail(Errorf("net/http: invalid method {}", Quote(method)));
  if (!ascii::EqualFold(u.Scheme, "http") && !ascii::EqualFold(u.Scheme, "https")) {
    return fail(Errorf("unsupported protocol scheme {}", Quote(u.Scheme)));
  }
  if (u.Host.empty()) return fail(New("http: no Host in request URL"));
  for (const auto& [name, values] : req.Header) {
    if (!ValidHeaderFieldName(name)) return fail(Errorf("net/http: invalid header field name {}", Quote(name)));
    for (const auto& v : values) {
      if (!ValidHeaderFieldValue(v)) return fail(Errorf("net/http: invalid header field value for {}", Quote(name)));
    }
  }
  if (!ValidHeaderFieldValue(req.Host)) return fail(Errorf("net/http: invalid Host header {}", Quote(req.Host)));
  // Nothing is sent once the context has ended.
  if (Error err = ctx.Err()) return fail(err);

  std::string upload;
  if (reqBody != nullptr) {
    auto [data, err] = ReadAll(*reqBody);
    if (err) return fail(err);
    if (req.ContentLength > 0 && static_cast<std::uint64_t>(req.ContentLength) != data.size()) {
      return fail(Errorf("http: ContentLength={} with Body length {}", req.ContentLength, data.size()));
    }
    upload = std::move(data);
  }

  auto [proxy, perr] = proxy_ ? proxy_(u) : Result<std::optional<URL>>();
  if (perr) return fail(perr);

  if (const Error& err = LoadCurl().err) return fail(err);
  std::unique_ptr<Conn> conn = pool_->Take();
  if (!conn->ok()) return fail(New("cannot create a curl handle"));
  Conn& c = *conn;
  c.Reset();
  CURL* e = c.easy;
  Curl().easy_reset(e);
  std::string urlText = u.String();
  SetOpt(e, CURLOPT_URL, urlText.c_str());
  SetOpt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  SetOpt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  SetOpt(e, CURLOPT_PATH_AS_IS, 1L);
  SetOpt(e, CURLOPT_FOLLOWLOCATION, 0L);
  SetOpt(e, CURLOPT_NOSIGNAL, 1L);
  SetOpt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  SetOpt(e, CURLOPT_ERRORBUFFER, c.errbuf);
  SetOpt(e, CURLOPT_HEADERFUNCTION, &Conn::HeaderCallback);
  SetOpt(e, CURLOPT_HEADERDATA, &c);
  SetOpt(e, CURLOPT_WRITEFUNCTION, &Conn::WriteCallback);
  SetOpt(e, CURLOPT_WRITEDATA, &c);
  SetOpt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // The proxy decision is ours alone: an empty proxy text keeps curl from reading the
  // environment itself.
  std::string proxyText = proxy ? proxy->String() : std::string();
  SetOpt(e, CURLOPT_PROXY, proxyText.c_str());
  SetOpt(e, CURLOPT_NOPROXY, "");
  c.proxied = proxy.has_value();

  if (method == "GET" && reqBody == nullptr) {
    SetOpt(e, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    SetOpt(e, CURLOPT_NOBODY, 1L);
  } else {
    c.upload = std::move(upload);
    SetOpt(e, CURLOPT_POST, 1L);
    SetOpt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(c.upload.size()));
    SetOpt(e, CURLOPT_POSTFIELDS, c.upload.data());
    if (method != "POST") SetOpt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // Header fields as given; curl's own defaults (Accept, Content-Type, Expect) are
  // removed unless the request sets them.
  auto append = [&c](const std::string& line) { c.fields = Curl().slist_append(c.fields, line.c_str()); };
  for (const auto& [name, values] : req.Header) {
    std::string canon = CanonicalHeaderKey(name);
    if (canon == "Host" || canon == "Content-Length" || canon == "Transfer-Encoding") continue;
    for (const auto& v : values) append(v.empty() ? name + ";" : name + ": " + v);
  }
  if (!req.Header.Has("Accept")) append("Accept:");
  if (!req.Header.Has("Content-Type")) append("Content-Type:");
  append("Expect:");
  if (!req.Host.empty()) append("Host: " + req.Host);
  SetOpt(e, CURLOPT_HTTPHEADER, c.fields);

  WakeupRegistration reg = ctx.OnDone([wake = c.wake] {
    std::lock_guard lock(wake->mu);
    if (wake->multi != nullptr) Curl().multi_wakeup(wake->multi);
  });
  if (Curl().multi_add_handle(c.multi, e) != CURLM_OK) {
    reg.Reset();
    pool_->Put(std::move(conn));
    return fail(New("cannot start a curl transfer"));
  }
  c.attached = true;

  Error err = c.Pump(ctx, [&c] { return c.head.Done() || c.fault; });
  if (!err && !c.head.Done()) err = c.done && c.result != CURLE_OK ? c.Reason() : ErrUnexpectedEOF();
  if (err) {
    reg.Reset();
    // Detaching aborts the transfer. A reply that could not be read leaves its
    // connection in an unknown state: it goes with the handle instead of back to the pool.
    if (c.fault) conn.reset();
    else pool_->Put(std::move(conn));
    return fail(err);
  }

  Response resp = c.head.Take();
  resp.Body = std::make_unique<CurlBody>(pool_, std::move(conn), ctx, std::move(reg));
  return resp;
}

Transport& DefaultTransport() {
  static Transport* t = new Transport();  // lives for the whole process
  return *t;
}

}  // namespace base::http
