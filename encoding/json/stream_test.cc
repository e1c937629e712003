#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/io.h"
#include "encoding/json/json.h"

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

// The announced size is a hint only: too small, exact, too large or absurd, the values
// and the offsets come out the same.
TEST(Decoder, ReserveIsOnlyAHint) {
  std::vector<std::string> items;
  for (int i = 0; i < 3000; ++i) items.push_back("item-" + std::to_string(i));
  std::string one = Marshal(items).value;
  std::string text = one + " " + one + " 7";
  for (std::size_t hint : {std::size_t{0}, std::size_t{1}, one.size(), text.size(), text.size() + 1,
                           std::size_t{1} << 40}) {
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

}  // namespace
}  // namespace encoding::json
