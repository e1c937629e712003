#include "base/io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <regex>

#include "base/log.h"

namespace base {
namespace {

// Hands out at most `chunk` bytes per call; `stall` empty reads first; `eofWithData`
// reports EOF together with the last bytes.
class ChunkReader : public Reader {
 public:
  ChunkReader(std::string s, std::size_t chunk, bool eofWithData = false, int stall = 0)
      : s_(std::move(s)), chunk_(chunk), eofWithData_(eofWithData), stall_(stall) {}
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    if (stall_ != 0) {
      if (stall_ > 0) --stall_;
      return std::size_t{0};
    }
    if (pos_ == s_.size()) return {0, ErrEOF()};
    std::size_t k = std::min({n, chunk_, s_.size() - pos_});
    s_.copy(buf, k, pos_);
    pos_ += k;
    if (eofWithData_ && pos_ == s_.size()) return {k, ErrEOF()};
    return k;
  }

 private:
  std::string s_;
  std::size_t chunk_, pos_ = 0;
  bool eofWithData_;
  int stall_;
};

TEST(ReadAtLeast, Table) {
  struct Case {
    std::string name;
    std::function<std::unique_ptr<Reader>()> reader;
    std::size_t n, min;
    std::size_t want;
    const Error* err;
  };
  const Error none;
  const Case cases[] = {
      {"chunks add up", [] { return std::make_unique<ChunkReader>("abcdefgh", 3); }, 8, 5, 6, &none},
      {"exact", [] { return std::make_unique<ChunkReader>("abcd", 1); }, 4, 4, 4, &none},
      {"short input", [] { return std::make_unique<ChunkReader>("abc", 2); }, 8, 5, 3, &ErrUnexpectedEOF()},
      {"nothing", [] { return std::make_unique<ChunkReader>("", 2); }, 8, 1, 0, &ErrEOF()},
      {"EOF with enough data", [] { return std::make_unique<ChunkReader>("abc", 8, true); }, 8, 3, 3, &none},
      {"EOF with too little", [] { return std::make_unique<ChunkReader>("ab", 8, true); }, 8, 3, 2,
       &ErrUnexpectedEOF()},
      {"buffer too small", [] { return std::make_unique<ChunkReader>("abc", 8); }, 2, 3, 0, &ErrShortBuffer()},
      {"zero min", [] { return std::make_unique<ChunkReader>("abc", 8); }, 8, 0, 0, &none},
      {"slow start", [] { return std::make_unique<ChunkReader>("abc", 8, false, 5); }, 8, 3, 3, &none},
      {"never progresses", [] { return std::make_unique<ChunkReader>("abc", 8, false, -1); }, 8, 3, 0,
       &ErrNoProgress()},
  };
  for (const auto& c : cases) {
    auto r = c.reader();
    char buf[16] = {};
    auto [got, err] = ReadAtLeast(*r, buf, c.n, c.min);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_TRUE(err == *c.err) << c.name << ": " << err.Text();
  }
  EXPECT_EQ(ErrEOF().Text(), "EOF");
  EXPECT_EQ(ErrUnexpectedEOF().Text(), "unexpected EOF");
}

TEST(StringReader, ReadsThenEOF) {
  StringReader r("hello");
  char buf[3];
  auto [n1, e1] = r.Read(buf, 3);
  EXPECT_EQ(std::string(buf, n1), "hel");
  EXPECT_FALSE(e1);
  auto [n0, e0] = r.Read(buf, 0);
  EXPECT_EQ(n0, 0u);
  EXPECT_FALSE(e0);
  auto [n2, e2] = r.Read(buf, 3);
  EXPECT_EQ(std::string(buf, n2), "lo");
  auto [n3, e3] = r.Read(buf, 3);
  EXPECT_EQ(n3, 0u);
  EXPECT_TRUE(e3.Is(ErrEOF()));
}

struct ChildResult {
  std::string out, err;
  int status = -1;
};

std::string Drain(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t k = ::read(fd, buf, sizeof buf);
    if (k <= 0) break;
    s.append(buf, static_cast<std::size_t>(k));
  }
  return s;
}

// Runs body in a child process with its standard output and error captured.
ChildResult RunChild(const std::function<void()>& body) {
  Stdout().Flush();
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    body();
    std::exit(0);
  }
  close(out[1]);
  close(err[1]);
  ChildResult r;
  r.out = Drain(out[0]);
  r.err = Drain(err[0]);
  close(out[0]);
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

TEST(StdStreams, StdoutFlushedAtExitAndBeforeStderr) {
  auto r = RunChild([] {
    Stdout().Write("one ");
    Stderr().Write("err1\n");  // standard output goes out first
    Stdout().Write("two\n");
    std::exit(3);
  });
  EXPECT_EQ(r.out, "one two\n");
  EXPECT_EQ(r.err, "err1\n");
  EXPECT_EQ(r.status, 3);
}

TEST(StdStreams, LargeOutputComplete) {
  auto r = RunChild([] {
    std::string line(999, 'x');
    line.push_back('\n');
    for (int i = 0; i < 300; ++i) Stdout().Write(line);
  });
  EXPECT_EQ(r.out.size(), 300000u);
  EXPECT_EQ(r.status, 0);
}

TEST(StdStreams, ClosedPipeIsQuiet) {
  Stdout().Flush();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_IGN);
    dup2(p[1], 1);
    close(p[0]);
    close(p[1]);
    while (::write(1, "", 0) < 0) {
    }
    // The reader is gone by now (closed below before the child is let go).
    usleep(50 * 1000);
    Stdout().Write("lost\n");
    Stdout().Flush();
    std::_Exit(0);
  }
  close(p[0]);
  close(p[1]);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

TEST(Log, LineFormat) {
  StringWriter w;
  LogTo(w, "hello");
  LogTo(w, "ends\n");
  std::regex re(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d hello\n\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ends\n)");
  EXPECT_TRUE(std::regex_match(w.str(), re)) << w.str();
}

TEST(Log, FatalFlushesAndExitsTwo) {
  auto r = RunChild([] {
    Stdout().Write("partial");
    Fatal("repeated flag in configuration struct: --x");
  });
  EXPECT_EQ(r.out, "partial");
  EXPECT_EQ(r.err, "repeated flag in configuration struct: --x\n");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace base
