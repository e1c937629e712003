/*
 * Checks that codecs::Init registers each codec under its code and name, that each codec
 * compresses and decompresses through its Code, and that a second registration of a taken code or
 * name stops the process.
 */
#include "felsward/encoding/codecs/codecs.h"

#include <gtest/gtest.h>

#include "felsward/encoding/encodingtest/encodingtest.h"
#include "felsward/encoding/gzip/gzip.h"
#include "felsward/encoding/zstd/zstd.h"

namespace felsward::encoding::codecs {
namespace {

struct Registered {
  int code;
  std::string name;
};
// The expected table in code order; each entry must agree with both FromName and Code::String.
const Registered kCodecs[] = {{0, "plain"}, {1, "gzip"}, {2, "snappy"}, {3, "zstd"}, {4, "s2"}, {5, "lz4"}};

TEST(Codecs, RegisteredUnderTheirCodesAndNames) {
  Init();
  Init();  // runs once
  for (const Registered& r : kCodecs) {
    const Code code(static_cast<std::int8_t>(r.code));
    EXPECT_EQ(FromName(r.name), code) << r.name;
    EXPECT_EQ(code.String(), r.name);
    const Encoding& codec = code;
    EXPECT_EQ(codec.Code(), code);
    // The code compresses and decompresses as its codec does.
    const std::string data = encodingtest::TextLike(3000);
    // kBest is passed so that each codec's compression setting is applied, on 3000 bytes of
    // text-like data.
    auto [packed, err] = encodingtest::Compress(code, data, {CompressionOption(kBest)});
    ASSERT_FALSE(err) << r.name << ": " << err.Text();
    auto [back, derr] = encodingtest::Decompress(code, packed);
    EXPECT_FALSE(derr) << r.name << ": " << derr.Text();
    EXPECT_TRUE(back == data) << r.name;
  }
  // The empty name and none give code 0, names are case-sensitive, and a code with no codec reads
  // as invalid.
  EXPECT_EQ(FromName(""), Code(0));
  EXPECT_EQ(FromName("none"), Code(0));
  EXPECT_EQ(FromName("GZIP"), kUnregistered);
  EXPECT_EQ(Code(7).String(), "invalid");
}

TEST(CodecsDeathTest, SecondRegistrationsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the threadsafe style the death statement runs in a re-executed child, so Init is needed
  // there for gzip's code 1 to be taken.
  Init();
  EXPECT_EXIT(Register(std::make_unique<gzip::Encoding>()), testing::ExitedWithCode(2),
              "^encoding with code 1 already registered\n$");
  // A codec named "zstd" under a free code.
  struct impostor : Encoding {
    encoding::Code Code() const override { return encoding::Code(9); }
    std::string String() const override { return "zstd"; }
    std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions o) const override {
      return zstd::Encoding().NewDecoder(r, o);
    }
    std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions o) const override {
      return zstd::Encoding().NewEncoder(w, o);
    }
  };
  EXPECT_EXIT(Register(std::make_unique<impostor>()), testing::ExitedWithCode(2),
              "^encoding with name \"zstd\" already registered\n$");
}

}  // namespace
}  // namespace felsward::encoding::codecs
