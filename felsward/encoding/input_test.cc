/*
 * Tests InputBuffer against a reader that replays a fixed script of read results. Each case drains
 * the buffer a few bytes at a time, then checks the bytes handed out, the error that ended the
 * stream, and that the end stays once reached. A second test checks that Reset drops whatever the
 * old reader left. It also checks that a null reader gives an empty stream with no error.
 */
#include "felsward/encoding/input.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace felsward::encoding {
namespace {

// Plays back a script of read results.
class ScriptReader : public base::Reader {
 public:
  struct Step {
    std::string data;
    base::Error err;
  };
  explicit ScriptReader(std::deque<Step> steps) : steps_(std::move(steps)) {}
  // Copies at most n bytes of the next step. A longer step is split, and its error is held back
  // with the remainder, so the error arrives only with the step's last byte. Asked for 4 bytes,
  // the step "defgh" comes back as "defg" and then as "h".
  base::Result<std::size_t> Read(char* p, std::size_t n) override {
    // An exhausted script reads as a clean end.
    if (steps_.empty()) return {0, base::ErrEOF()};
    Step s = std::move(steps_.front());
    steps_.pop_front();
    std::size_t k = std::min(n, s.data.size());
    s.data.copy(p, k);
    if (k < s.data.size()) {  // the rest, and the error with it, come next
      steps_.push_front({s.data.substr(k), s.err});
      return k;
    }
    return {k, s.err};
  }

 private:
  std::deque<Step> steps_;
};

// Everything the buffer hands out, and how the stream ended.
std::pair<std::string, base::Error> Drain(InputBuffer& in) {
  std::string got;
  while (in.Fill()) {
    // Taking at most 3 bytes leaves a byte in the 4-byte buffer when Fill runs again, so refilling
    // around bytes still held is exercised.
    std::size_t k = std::min<std::size_t>(in.size(), 3);  // consumed in small bites
    got.append(in.data(), k);
    in.Consume(k);
  }
  return {got, in.error()};
}

TEST(InputBuffer, HandsOutBytesBeforeHowTheStreamEnded) {
  const base::Error broken = base::New("broken");
  struct Case {
    std::string name;
    std::deque<ScriptReader::Step> steps;
    std::string want;
    const base::Error* err;
  };
  const base::Error none;
  // 150 empty reads with no error. The buffer must give up with ErrNoProgress within them, because
  // an exhausted script would end cleanly instead.
  const std::deque<ScriptReader::Step> stalls(150, ScriptReader::Step{});
  // An EOF that comes with bytes still ends cleanly after those bytes. An error is reported only
  // once its bytes are out, and the step after the error is never read.
  const Case cases[] = {
      {"plain end", {{"abc", {}}, {"defgh", {}}}, "abcdefgh", &none},
      {"end with the last bytes", {{"abc", {}}, {"de", base::ErrEOF()}}, "abcde", &none},
      {"error with bytes", {{"ab", {}}, {"cd", broken}, {"never", {}}}, "abcd", &broken},
      {"empty reads in between", {{"", {}}, {"a", {}}, {"", {}}, {"b", {}}}, "ab", &none},
      {"a reader that gives nothing", stalls, "", &base::ErrNoProgress()},
  };
  for (const Case& c : cases) {
    ScriptReader r(c.steps);
    InputBuffer in(4);
    in.Reset(&r);
    auto [got, err] = Drain(in);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_TRUE(err == *c.err) << c.name << ": " << err.Text();
    EXPECT_FALSE(in.Fill()) << c.name << ": the end stays";
  }
}

TEST(InputBuffer, ResetStartsOver) {
  InputBuffer in(8);
  base::StringReader a("first");
  in.Reset(&a);
  ASSERT_TRUE(in.Fill());
  in.Consume(2);
  base::StringReader b("second");
  // The 3 bytes of "first" that were never consumed are dropped.
  in.Reset(&b);
  EXPECT_EQ(Drain(in).first, "second");
  // A null reader gives no bytes and no error.
  in.Reset(nullptr);
  EXPECT_FALSE(in.Fill());
  EXPECT_FALSE(in.error());
}

}  // namespace
}  // namespace felsward::encoding
