#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/addrspace_testing.h"
#include "base/alloc_testing.h"
#include "base/bytebuffer.h"
#include "base/io.h"
#include "base/refl.h"
#include "encoding/json/json.h"
#include "simd/cpu/cpu.h"

namespace encoding::json {
namespace {

// Hands out its text a few bytes per read, then an optional error instead of EOF.
class ChunkReader : public base::Reader {
 public:
  ChunkReader(std::string s, std::size_t chunk, base::Error end = base::ErrEOF())
      : s_(std::move(s)), chunk_(chunk), end_(std::move(end)) {}
  base::Result<std::size_t> Read(char* buf, std::size_t n) override {
    ++reads;
    if (pos_ == s_.size()) return {0, end_};
    std::size_t k = std::min({n, chunk_, s_.size() - pos_});
    std::memcpy(buf, s_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  int reads = 0;

 private:
  std::string s_;
  std::size_t pos_ = 0;
  std::size_t chunk_;
  base::Error end_;
};

TEST(Decoder, ValuesOneAfterAnother) {
  base::StringReader r(" 1 2\n3 ");
  Decoder dec(&r);
  std::vector<base::Int> got;
  base::Int x = 0;
  base::Error err;
  while (!(err = dec.Decode(&x))) got.push_back(x);
  EXPECT_EQ(got, (std::vector<base::Int>{1, 2, 3}));
  EXPECT_TRUE(err == base::ErrEOF());
  EXPECT_TRUE(dec.Decode(&x) == base::ErrEOF());
  EXPECT_EQ(dec.InputOffset(), 7);
}

// Records the text its hook is handed.
struct HookSeen {
  std::string text;
  base::Error UnmarshalJSON(std::string_view raw) {
    text = raw;
    return {};
  }
};
struct WithHook {
  HookSeen Inner;
  RawMessage Raw;
};
REFL_DESCRIBE(WithHook, "json.WithHook", REFL_FIELD(Inner), REFL_FIELD(Raw))

// A value the stream decoder has already scanned reaches a hook or a raw message as
// its exact text, whether it is the whole value or one member of it; malformed values
// never reach them.
TEST(Decoder, HooksAndRawMessagesGetTheValuesText) {
  base::StringReader r(" {\"a\": [1, \"x\"]}\n\t[ ]  \"s\" {\"Inner\":{\"b\":2} ,\"Raw\": [3 ]} 7 {\"a\":}");
  Decoder dec(&r);
  HookSeen h;
  ASSERT_FALSE(dec.Decode(&h));
  EXPECT_EQ(h.text, "{\"a\": [1, \"x\"]}");
  RawMessage raw;
  ASSERT_FALSE(dec.Decode(&raw));
  EXPECT_EQ(raw.str(), "[ ]");
  std::unique_ptr<HookSeen> p;
  ASSERT_FALSE(dec.Decode(&p));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->text, "\"s\"");
  WithHook w;
  ASSERT_FALSE(dec.Decode(&w));
  EXPECT_EQ(w.Inner.text, "{\"b\":2}");
  EXPECT_EQ(w.Raw.str(), "[3 ]");
  ASSERT_FALSE(dec.Decode(&raw));
  EXPECT_EQ(raw.str(), "7");
  h.text = "untouched";
  base::Error err = dec.Decode(&h);
  EXPECT_EQ(err.Text(), "json: invalid character '}' looking for beginning of value: }");
  EXPECT_EQ(h.text, "untouched");
}

TEST(Decoder, EndsAndErrors) {
  base::Int x = 0;
  {
    base::StringReader r("");
    Decoder dec(&r);
    EXPECT_TRUE(dec.Decode(&x) == base::ErrEOF());
  }
  {
    base::StringReader r(R"({"a": [1, 2)");
    Decoder dec(&r);
    Value v;
    EXPECT_TRUE(dec.Decode(&v) == base::ErrUnexpectedEOF());
  }
  {
    base::StringReader r("[1] [1 x] [2]");
    Decoder dec(&r);
    std::vector<base::Int> l;
    EXPECT_FALSE(dec.Decode(&l));
    base::Error first = dec.Decode(&l);
    EXPECT_EQ(first.Text(), "json: expected ',' after array element but found 'x': x] [2]");
    EXPECT_EQ(dec.Decode(&l).Text(), first.Text()) << "the same error on every later call";
  }
  {
    base::Error broken = base::New("connection reset");
    ChunkReader r("[1]", 2, broken);
    Decoder dec(&r);
    std::vector<base::Int> l;
    EXPECT_FALSE(dec.Decode(&l));
    EXPECT_TRUE(dec.Decode(&l) == broken);
    EXPECT_TRUE(dec.Decode(&l) == broken) << "a read error stays held";
  }
  {
    base::StringReader r(R"({"X":1} {"X":"y"} 5)");
    Decoder dec(&r);
    std::map<std::string, base::Int> m;
    EXPECT_FALSE(dec.Decode(&m));
    EXPECT_TRUE(base::As<UnmarshalTypeError>(dec.Decode(&m)));
    base::Int x2 = 0;
    EXPECT_FALSE(dec.Decode(&x2)) << "a type error consumes the value";
    EXPECT_EQ(x2, 5);
  }
}

TEST(Decoder, NumberAtTheEndOfTheBufferIsReadOn) {
  // The first fill holds 32768 bytes: the spaces and "12" of "12345".
  std::string text(32766, ' ');
  text += "12345 6";
  base::StringReader r(text);
  Decoder dec(&r);
  base::Int x = 0;
  ASSERT_FALSE(dec.Decode(&x));
  EXPECT_EQ(x, 12345);
  ASSERT_FALSE(dec.Decode(&x));
  EXPECT_EQ(x, 6);
  EXPECT_TRUE(dec.Decode(&x) == base::ErrEOF());
}

TEST(Decoder, LargeValueGrowsTheBuffer) {
  std::vector<std::string> items;
  for (int i = 0; i < 10000; ++i) items.push_back("item-" + std::to_string(i));
  std::string text = Marshal(items).value;
  ASSERT_GT(text.size(), 100000u);
  ChunkReader r(text + "\n" + text, 1000);
  Decoder dec(&r);
  std::vector<std::string> got;
  ASSERT_FALSE(dec.Decode(&got));
  EXPECT_EQ(got, items);
  got.clear();
  ASSERT_FALSE(dec.Decode(&got));
  EXPECT_EQ(got, items);
  EXPECT_TRUE(dec.Decode(&got) == base::ErrEOF());
}

// Where a large value ends is found as its bytes arrive, whatever lies across the
// blocks its bytes are looked at in: escaped quotes and backslashes, brackets inside
// strings, deep nesting. The read after the value fails; the value must come out first.
TEST(Decoder, EndOfALargeValueIsFoundAsItArrives) {
  std::vector<std::string> texts;
  for (int n = 0; n < 150; ++n) {
    // Every length, so that each escape falls at every place of a block.
    texts.push_back(std::string(static_cast<std::size_t>(n), 'x') + "\\\"]}[{\\" + std::string(n % 7, '\\') + "\"");
  }
  std::string strings = Marshal(std::vector<std::vector<std::string>>(40, texts)).value;
  std::string nested;
  for (int i = 0; i < 2000; ++i) nested += "{\"k\\\\\":[\"]" + std::string(i % 40, '}') + "\",";
  nested += "0";
  for (int i = 0; i < 2000; ++i) nested += "]}";
  // Reads of every size, and of sizes that cut the bytes at other places than 64 does.
  const std::vector<std::size_t> everySize = {1, 7, 64, 100, 1000, 65536}, blockSizes = {64, 100, 1000};
  std::vector<std::pair<std::string, const std::vector<std::size_t>*>> cases = {{strings, &everySize},
                                                                                {nested, &everySize}};
  for (std::size_t k = 0; k < 64; ++k) {
    // An escaped backslash at each place of a block, and the quote after it that ends the
    // string.
    cases.emplace_back("[" + std::string(k, ' ') + "\"\\\\\"" + std::string(70000, ' ') + "]", &blockSizes);
  }
  for (const auto& [text, chunks] : cases) {
    ASSERT_GT(text.size(), 65536u);
    Value want;
    ASSERT_FALSE(Unmarshal(text, &want));
    // The blocks are looked at with the vector instructions the processor has, and
    // with none.
    for (bool plain : {false, true}) {
      simd::cpu::ScopedFeatures features(plain ? 0 : simd::cpu::X86(), simd::cpu::ARM(), simd::cpu::ARM64());
      for (std::size_t chunk : *chunks) {
        base::Error broken = base::New("connection reset");
        ChunkReader r(text + " ", chunk, broken);
        Decoder dec(&r);
        Value got;
        ASSERT_FALSE(dec.Decode(&got)) << "chunk " << chunk << ": " << text.substr(0, 80);
        EXPECT_TRUE(got == want);
        EXPECT_TRUE(dec.Decode(&got) == broken);
      }
    }
  }
}

// The announced size is a hint only: too small, exact, too large or absurd, the values
// and the offsets come out the same.
TEST(Decoder, ReserveIsOnlyAHint) {
  std::vector<std::string> items;
  for (int i = 0; i < 3000; ++i) items.push_back("item-" + std::to_string(i));
  std::string one = Marshal(items).value;
  std::string text = one + " " + one + " 7";
  for (std::size_t hint :
       {std::size_t{0}, std::size_t{1}, one.size(), text.size(), text.size() + 1, std::size_t{1} << 40}) {
    ChunkReader r(text, 4096);
    Decoder dec(&r);
    dec.Reserve(hint);
    std::vector<std::string> got;
    ASSERT_FALSE(dec.Decode(&got)) << hint;
    EXPECT_EQ(got, items) << hint;
    ASSERT_FALSE(dec.Decode(&got)) << hint;
    EXPECT_EQ(got, items) << hint;
    base::Int x = 0;
    ASSERT_FALSE(dec.Decode(&x)) << hint;
    EXPECT_EQ(x, 7) << hint;
    EXPECT_TRUE(dec.Decode(&x) == base::ErrEOF()) << hint;
    EXPECT_EQ(dec.InputOffset(), static_cast<std::int64_t>(text.size())) << hint;
  }
}

// With the announced length of what comes, the bytes are read whole before the value is
// parsed; what comes out is the same as without it, for well-formed and malformed
// texts, values after the first, numbers at the end, and an announced length that is
// exact, short or long. A reply whose value ends early is still returned once its
// announced bytes are in, however the stream goes on after them.
TEST(Decoder, AnnouncedBytesDecodeAsWithoutThem) {
  std::string big = "[";
  for (int i = 0; i < 20000; ++i) big += "\"v" + std::to_string(i) + "\",";
  big += "\"end\"]";
  const std::string texts[] = {
      big,
      " " + big + "\n",
      big + " " + big + " 7",
      big.substr(0, big.size() - 1) + "}",   // malformed at the very end
      "[1,2,{\"a\":[tru]}" + big.substr(1),  // malformed early
      big.substr(0, big.size() / 2),         // cut short
      "12345",
      "  [] {} \"x\" 3.5",
  };
  // Everything a decoder gives, value by value, until it fails.
  auto run = [](const std::string& text, std::size_t hint, base::Error end) {
    ChunkReader r(text, 4096, end);
    Decoder dec(&r);
    if (hint > 0) dec.Reserve(hint);
    std::string out;
    for (int i = 0; i < 8; ++i) {
      Value v;
      base::Error err = dec.Decode(&v);
      out += std::to_string(dec.InputOffset()) + ":";
      if (err) {
        out += err.Text();
        break;
      }
      out += Marshal(v).value + "\n";
    }
    return out;
  };
  for (const std::string& text : texts) {
    const std::string want = run(text, 0, base::ErrEOF());
    for (std::size_t hint : {text.size(), text.size() / 3, text.size() + 10}) {
      EXPECT_EQ(run(text, hint, base::ErrEOF()), want) << text.substr(0, 40) << " hint " << hint;
    }
  }
  // The announced bytes hold a whole value and the stream then fails: the value comes
  // first, the failure after it.
  const base::Error broken = base::New("connection reset");
  EXPECT_EQ(run(big + " [", big.size(), broken), run(big + " [", 0, broken));
  ChunkReader r(big + " [", 4096, broken);
  Decoder dec(&r);
  dec.Reserve(big.size());
  std::vector<std::string> got;
  ASSERT_FALSE(dec.Decode(&got));
  EXPECT_EQ(got.size(), 20001u);
  EXPECT_EQ(dec.Decode(&got).Text(), "connection reset");
}

// The start of a string, then its letters in 64 KiB pieces: for `limit` bytes, after
// which every read fails with `end` (the way a reply fails once its call has ended),
// or without end when limit is 0.
class EndlessString : public base::Reader {
 public:
  EndlessString(std::size_t limit, base::Error end) : limit_(limit), end_(std::move(end)) {}
  base::Result<std::size_t> Read(char* buf, std::size_t n) override {
    if (limit_ > 0 && sent_ >= limit_) {
      if (!failedAt_) failedAt_ = std::chrono::steady_clock::now();
      return {0, end_};
    }
    std::size_t k = std::min<std::size_t>(n, 64 * 1024);
    std::memset(buf, 'a', k);
    if (sent_ == 0) buf[0] = '"';
    sent_ += k;
    return k;
  }
  std::optional<std::chrono::steady_clock::time_point> failedAt_;

 private:
  std::size_t sent_ = 0, limit_;
  base::Error end_;
};

// A read that fails ends the value there, however much of it has been read: no more
// looking at the bytes held, whose parse takes about as long as the whole value's.
TEST(Decoder, FailedReadEndsALargeValueAtOnce) {
  const std::size_t size = std::size_t{32} << 20;
  base::Error ended = base::New("context deadline exceeded");
  EndlessString r(size, ended);
  Decoder dec(&r);
  std::string v;
  EXPECT_TRUE(dec.Decode(&v) == ended);
  ASSERT_TRUE(r.failedAt_);
  auto late = std::chrono::steady_clock::now() - *r.failedAt_;

  std::string text = "\"" + std::string(size, 'a');
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Valid(text));
  auto parse = std::chrono::steady_clock::now() - start;
  EXPECT_LT(late, parse / 4) << "the failed read came " << late.count() << " ns before the error, a parse takes "
                             << parse.count() << " ns";
}

// A value larger than the memory to be had: an error naming the size reached.
void ReadPastTheMemoryAndExit() {
  if (!base::LimitAddressSpaceGrowth(std::size_t{48} << 20)) std::_Exit(3);
  EndlessString r(0, {});
  Decoder dec(&r);
  std::string v;
  base::Error err = dec.Decode(&v);
  std::fprintf(stderr, "%s\n", err.Text().c_str());
  std::_Exit(err.Is(base::ErrOutOfMemory()) && dec.Decode(&v) == err ? 0 : 1);
}

TEST(DecoderDeathTest, ValueTooLargeForMemoryIsAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  base::LetMallocFailInDeathTests();
  EXPECT_EXIT(ReadPastTheMemoryAndExit(), ::testing::ExitedWithCode(0),
              "^json: reading a value of more than [1-9][0-9]{6,} bytes: out of memory\n");
}

// The kibibytes of a field of /proc/self/status ("VmRSS", "VmHWM"); 0 when not found.
std::size_t StatusKiB(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return 0;
}

// A value of unknown length read to 150 MiB, soon after a buffer that grows by half
// (once mapped) or by doubling would have grown: the memory it took at its peak, beside
// what was there before, as a multiple of the bytes held.
void MeasureThePeakOfALargeValueAndExit() {
  const std::size_t held = std::size_t{150} << 20;
  base::Error ended = base::New("ended");
  EndlessString r(held, ended);
  Decoder dec(&r);
  const std::size_t before = StatusKiB("VmRSS");
  std::string v;
  base::Error err = dec.Decode(&v);
  const std::size_t peak = StatusKiB("VmHWM");
  const double ratio = static_cast<double>(peak - before) * 1024 / static_cast<double>(held);
  std::fprintf(stderr, "%s: peak %.2f times the bytes held\n", err.Text().c_str(), ratio);
  std::_Exit(err == ended && before > 0 && ratio < 1.5 ? 0 : 1);
}

// The bytes of a value being read are never held twice, as they would be while a grown
// buffer is filled from the old one.
TEST(DecoderDeathTest, AValueBeingReadIsHeldOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Freed heap blocks would stay in the sanitizer's quarantine and count as held.
  base::AddSanitizerOptionForChildren("quarantine_size_mb=0");
  EXPECT_EXIT(MeasureThePeakOfALargeValueAndExit(), ::testing::ExitedWithCode(0), "^ended: peak ");
}

// A complete value whose decoded form does not fit in the memory left: an error, from
// Unmarshal and from the stream decoder, for each kind of target, never an exception;
// the same text decodes once there is memory again. Where the memory ran out on a large
// request (a list growing), there is room left to name the value's size; where the last
// few bytes went on small ones (strings, map members), the bare error is all there is.
TEST(Decoder, DecodedValueTooLargeForMemoryIsAnError) {
  std::string shortItems = "[", array = "[", object = "{";
  for (int i = 0; i < 20000; ++i) {
    const std::string item = "\"" + std::to_string(i) + std::string(100, 'x') + "\"";
    shortItems += "\"" + std::to_string(i) + "\",";
    array += item + ",";
    object += item + ":" + item + ",";
  }
  shortItems += "\"\"]";
  array += "\"\"]";
  object += "\"\":\"\"}";

  using Strings = std::vector<std::string>;
  struct Case {
    const char* name;
    const std::string& text;
    std::function<base::Error(std::string_view)> decode;  // into a fresh target
    bool named;                                           // the error names the value's size
  } cases[] = {
      {"list of short strings", shortItems,
       [](std::string_view t) {
         Strings v;
         return Unmarshal(t, &v);
       },
       true},
      {"list of strings", array,
       [](std::string_view t) {
         Strings v;
         return Unmarshal(t, &v);
       },
       false},
      {"any value, array", array,
       [](std::string_view t) {
         Value v;
         return Unmarshal(t, &v);
       },
       false},
      {"map", object,
       [](std::string_view t) {
         std::map<std::string, std::string> v;
         return Unmarshal(t, &v);
       },
       false},
      {"any value, object", object,
       [](std::string_view t) {
         Value v;
         return Unmarshal(t, &v);
       },
       false},
      {"stream decoder", shortItems,
       [](std::string_view t) {
         base::StringReader r(t);
         Decoder dec(&r);
         Strings v;
         return dec.Decode(&v);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The text is copied before the budget starts; the decoded form needs more.
      std::string text = c.text;
      base::AllocationBudget budget(c.text.size() / 2);
      base::Error err = c.decode(text);
      EXPECT_TRUE(budget.Refused());
      EXPECT_TRUE(err.Is(base::ErrOutOfMemory())) << err.Text();
      if (c.named) {
        EXPECT_EQ(err.Text(), "json: decoding a value of " + std::to_string(c.text.size()) + " bytes: out of memory");
      }
    }
    EXPECT_FALSE(c.decode(c.text)) << "decoding again with memory to spare";
  }
}

}  // namespace
}  // namespace encoding::json
