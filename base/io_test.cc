/*
 * Checks the stream helpers of base/io.h and the log line format. ChunkReader and small writer
 * types script what a reader or writer returns, so each path through ReadAtLeast, WriteFull and
 * CopyBuffer (data, EOF, stalls, errors) is driven on purpose. The standard-stream cases run in
 * child processes whose descriptors 1 and 2 point at a file, so buffered output, the flush before
 * standard error and the flush at exit can be read back afterwards.
 */
#include "base/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    // A negative stall never counts down, so the reader returns 0 with no error forever; a
    // positive one gives that many empty reads first.
    if (stall_ != 0) {
      if (stall_ > 0) --stall_;
      return std::size_t{0};
    }
    if (pos_ == s_.size()) return {0, ErrEOF()};
    // The smallest of the caller's room, the chunk size and what is left limits each call.
    std::size_t k = std::min({n, chunk_, s_.size() - pos_});
    s_.copy(buf, k, pos_);
    pos_ += k;
    // With eofWithData the last bytes come together with ErrEOF(), as the Reader contract allows.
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
  // A default Error means no error; every case compares its result with ==.
  const Error none;
  // "chunks add up": with chunks of 3 and min 5, reads give 3 and then 3, so got is 6 and the loop
  // stops. "never progresses": 100 empty reads give ErrNoProgress() with 0 bytes. "nothing" keeps
  // ErrEOF() because no byte was read. "buffer too small" returns before any read, as n 2 is below
  // min 3.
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

TEST(WriteFull, ShortCountsAreErrors) {
  // Takes at most `cap` bytes per call, reporting `err` with them.
  struct capWriter : StreamWriter {
    explicit capWriter(std::size_t c, Error e = {}) : cap(c), err(std::move(e)) {}
    std::size_t cap;
    Error err;
    std::string got;
    Result<std::size_t> Write(const char* p, std::size_t n) override {
      std::size_t k = std::min(n, cap);
      got.append(p, k);
      return {k, err};
    }
  };
  capWriter all(10);
  EXPECT_FALSE(WriteFull(all, "abc"));
  EXPECT_EQ(all.got, "abc");
  // Two bytes with no error is a short count, which WriteFull turns into ErrShortWrite().
  capWriter quietlyShort(2);
  EXPECT_TRUE(WriteFull(quietlyShort, "abc").Is(ErrShortWrite()));
  const Error full = New("disk full");
  // The writer's own error wins over the short count.
  capWriter failing(1, full);
  EXPECT_TRUE(WriteFull(failing, "abc").Is(full));
  StringStreamWriter s;
  EXPECT_FALSE(WriteFull(s, "xy"));
  // An empty string is no short write: 0 is not below 0.
  EXPECT_FALSE(WriteFull(s, ""));
  EXPECT_EQ(s.str(), "xy");
}

TEST(CopyBuffer, MovesEverythingAndStopsOnErrors) {
  char buf[3];
  StringStreamWriter out;
  // Chunks of 2 fit in the 3-byte buffer; "gh" arrives with ErrEOF(), is still written, and EOF
  // ends the copy without error.
  ChunkReader in("abcdefgh", 2, /*eofWithData=*/true);
  auto [n, err] = CopyBuffer(out, in, buf, sizeof buf);
  EXPECT_FALSE(err);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(out.str(), "abcdefgh");

  // Only empty reads come back, so the 100-read limit ends the copy with nothing written.
  ChunkReader stuck("never", 1, false, /*stall=*/-1);
  auto [m, serr] = CopyBuffer(out, stuck, buf, sizeof buf);
  EXPECT_EQ(m, 0);
  EXPECT_TRUE(serr == ErrNoProgress());

  // The first write fails, so the copy stops with a total of 0 and the writer's error.
  struct refusing : StreamWriter {
    Result<std::size_t> Write(const char*, std::size_t) override { return {0, ErrClosedPipe()}; }
  } closed;
  ChunkReader more("xyz", 8);
  auto [k, werr] = CopyBuffer(closed, more, buf, sizeof buf);
  EXPECT_EQ(k, 0);
  EXPECT_TRUE(werr == ErrClosedPipe());
}

TEST(StringReader, ReadsThenEOF) {
  StringReader r("hello");
  char buf[3];
  auto [n1, e1] = r.Read(buf, 3);
  EXPECT_EQ(std::string(buf, n1), "hel");
  EXPECT_FALSE(e1);
  // A zero-length read with data left gives 0 and no EOF.
  auto [n0, e0] = r.Read(buf, 0);
  EXPECT_EQ(n0, 0u);
  EXPECT_FALSE(e0);
  auto [n2, e2] = r.Read(buf, 3);
  EXPECT_EQ(std::string(buf, n2), "lo");
  auto [n3, e3] = r.Read(buf, 3);
  EXPECT_EQ(n3, 0u);
  EXPECT_TRUE(e3.Is(ErrEOF()));
}

// Each case runs in a fresh process (re-executed, without the threads of earlier tests)
// whose standard output, and where asked its standard error, go to a file.
class StdStreamsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each death test re-executes the binary, so the child starts without threads from earlier
    // tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One file per test name keeps cases apart; any file left from a previous run is removed.
    path_ = testing::TempDir() + "stdstreams_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  void Redirect(bool alsoStderr) const {
    std::fflush(nullptr);  // the test runner's own buffered output stays out of the file
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // After dup2 the file is the process's descriptor 1 (and 2), so the original descriptor can be
    // closed.
    dup2(fd, 1);
    if (alsoStderr) dup2(fd, 2);
    close(fd);
  }
  std::string Output() const {
    std::ifstream f(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string path_;
};

TEST_F(StdStreamsTest, StdoutFlushedAtExitAndBeforeStderr) {
  EXPECT_EXIT(
      {
        Redirect(true);
        Stdout().Write("one ");
        Stderr().Write("err1\n");  // standard output goes out first
        Stdout().Write("two\n");
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
  // "one " sits in the buffer until Stderr flushes it ahead of "err1\n"; "two\n" leaves only
  // through the flush at exit.
  EXPECT_EQ(Output(), "one err1\ntwo\n");
}

TEST_F(StdStreamsTest, LargeOutputComplete) {
  EXPECT_EXIT(
      {
        Redirect(false);
        std::string line(999, 'x');
        line.push_back('\n');
        for (int i = 0; i < 300; ++i) Stdout().Write(line);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // 300 lines of 1000 bytes: the 66th line meets the 64 KiB limit and goes out with the 65 before
  // it, four times, and the last 36 lines go out at exit.
  EXPECT_EQ(Output().size(), 300000u);
}

// Small writes stay in the buffer, a write that fills it goes out with it: the bytes
// keep their order whatever the sizes around the buffer's limit.
TEST_F(StdStreamsTest, MixedSizesKeepTheirOrder) {
  std::string want;
  // With its newline each piece is n+1 bytes, so 65535 makes a piece of exactly the 65536-byte
  // limit and 65534 one a byte under.
  for (std::size_t n : {1, 100, 65535, 1, 65536, 7, 200000, 65535, 2, 65534, 3}) {
    // The letter depends on the length so far, so pieces written out of order would not match.
    want.append(std::string(n, static_cast<char>('a' + want.size() % 26))).push_back('\n');
  }
  EXPECT_EXIT(
      {
        Redirect(false);
        for (std::size_t from = 0; from < want.size();) {
          const std::size_t end = want.find('\n', from) + 1;
          Stdout().Write(std::string_view(want).substr(from, end - from));
          from = end;
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(Output(), want);
}

// SIGPIPE is ignored so a write to the pipe whose read end is closed fails instead of killing the
// child; exit code 0 shows the failures were dropped.
TEST_F(StdStreamsTest, ClosedPipeIsQuiet) {
  EXPECT_EXIT(
      {
        std::fflush(nullptr);
        signal(SIGPIPE, SIG_IGN);
        int p[2];
        if (pipe(p) != 0) std::_Exit(1);
        close(p[0]);
        dup2(p[1], 1);
        Stdout().Write("lost\n");
        Stdout().Flush();
        Stdout().Write(std::string(100000, 'x'));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// Fatal flushes "partial" into the file, writes the message to the unredirected standard error and
// ends with status 2.
TEST_F(StdStreamsTest, FatalFlushesAndExitsTwo) {
  EXPECT_EXIT(
      {
        Redirect(false);
        Stdout().Write("partial");
        Fatal("repeated flag in configuration struct: --x");
      },
      testing::ExitedWithCode(2), "^repeated flag in configuration struct: --x\n$");
  EXPECT_EQ(Output(), "partial");
}

TEST(Log, LineFormat) {
  StringWriter w;
  LogTo(w, "hello");
  LogTo(w, "ends\n");
  // "ends\n" already has its line end, so only one follows it.
  std::regex re(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d hello\n\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ends\n)");
  EXPECT_TRUE(std::regex_match(w.str(), re)) << w.str();
}

}  // namespace
}  // namespace base
