/*
 * Tests the registry and value types with a pass-through fake codec registered under spare codes.
 * The fake's NewEncoder applies its options to the global lastConfig, which tests read right after
 * the call to see option order and filtering. Unregistered codes are checked against the invalid
 * codec's errors, and one test races registrations against name lookups from three threads.
 */
#include "felsward/encoding/encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/quote.h"

namespace felsward::encoding {
namespace {

// A codec that passes bytes through and remembers the last encoder's settings, so that
// forwarding and option application can be seen.
struct recordedConfig : Config, CompressionSetter, ConcurrencySetter {
  // -7 is none of the four levels, so a record that no compression option touched is recognisable.
  Compression compression{-7};
  int concurrency = 0;
  void SetCompression(Compression c) override { compression = c; }
  void SetConcurrency(int n) override { concurrency = n; }
};

class passDecoder final : public Decoder {
 public:
  explicit passDecoder(base::Reader* r) : r_(r) {}
  base::Result<std::size_t> Read(char* p, std::size_t n) override { return r_->Read(p, n); }
  base::Error Close() override { return {}; }
  void Reset(base::Reader* r) override { r_ = r; }

 private:
  base::Reader* r_;
};

class passEncoder final : public Encoder {
 public:
  explicit passEncoder(base::StreamWriter* w) : w_(w) {}
  base::Result<std::size_t> Write(const char* p, std::size_t n) override { return w_->Write(p, n); }
  base::Error Close() override { return {}; }
  base::Error Flush() override { return {}; }
  void Reset(base::StreamWriter* w) override { w_ = w; }

 private:
  base::StreamWriter* w_;
};

// Overwritten by each fakeEncoding::NewEncoder call; only the most recent encoder's options are
// visible.
recordedConfig lastConfig;

class fakeEncoding final : public Encoding {
 public:
  fakeEncoding(std::int8_t code, std::string name) : code_(code), name_(std::move(name)) {}
  encoding::Code Code() const override { return code_; }
  std::string String() const override { return name_; }
  std::unique_ptr<Decoder> NewDecoder(base::Reader* r, DecoderOptions) const override {
    return std::make_unique<passDecoder>(r);
  }
  std::unique_ptr<Encoder> NewEncoder(base::StreamWriter* w, EncoderOptions opts) const override {
    // Cleared first so settings from an earlier encoder do not carry into this one.
    lastConfig = recordedConfig();
    ApplyEncoderOptions(opts, lastConfig);
    return std::make_unique<passEncoder>(w);
  }

 private:
  encoding::Code code_;
  std::string name_;
};

void RegisterFake(std::int8_t code, std::string name) {
  Register(std::make_unique<fakeEncoding>(code, std::move(name)));
}

// The registry is process-wide: each test below uses codes and names of its own.
TEST(Registry, FromName) {
  RegisterFake(20, "twenty");
  struct Case {
    std::string name;
    int want;
  };
  // Matching is exact: case, a trailing space and the invalid codec's name all miss and give -1.
  for (const Case& c : {Case{"", 0}, Case{"none", 0}, Case{"twenty", 20}, Case{"TWENTY", -1}, Case{"twenty ", -1},
                        Case{"invalid", -1}, Case{"nineteen", -1}}) {
    EXPECT_EQ(FromName(c.name).value(), c.want) << base::Quote(c.name);
  }
}

TEST(Registry, UnregisteredCodeIsTheInvalidCodec) {
  // No test in this file registers code 7, so it resolves to the invalid codec.
  const Code code(7);
  EXPECT_EQ(code.String(), "invalid");
  EXPECT_EQ(fmt::format("{}", code), "invalid");

  base::StringReader in("abc");
  auto dec = code.NewDecoder(&in);
  char buf[8];
  auto [n, err] = dec->Read(buf, sizeof buf);
  EXPECT_EQ(n, 0u);
  // The invalid decoder reports the numeric code, not a name.
  EXPECT_EQ(err.Text(), "invalid decoder: 7");
  EXPECT_FALSE(dec->Close());

  base::StringStreamWriter out;
  auto enc = code.NewEncoder(&out);
  auto [m, werr] = enc->Write("abc", 3);
  EXPECT_EQ(m, 0u);
  EXPECT_EQ(werr.Text(), "invalid encoding: 7");
  EXPECT_FALSE(enc->Flush());
  EXPECT_FALSE(enc->Close());
  // A failed Write leaves the underlying stream untouched.
  EXPECT_EQ(out.str(), "");

  // Even -1, the value of a missing name, has its own invalid codec that reports -1 as its code.
  const Encoding& asCodec = Code(-1);
  EXPECT_EQ(asCodec.Code(), kUnregistered);
  EXPECT_EQ(asCodec.String(), "invalid");
}

TEST(Registry, CodeWorksAsItsCodec) {
  RegisterFake(21, "twentyone");
  const Code code = FromName("twentyone");
  const Encoding& codec = code;
  EXPECT_EQ(codec.Code(), Code(21));
  EXPECT_EQ(codec.String(), "twentyone");
  // The conversion yields the registered object itself, so both conversions give one address.
  EXPECT_EQ(&codec, &static_cast<const Encoding&>(Code(21)));

  base::StringStreamWriter out;
  auto enc = code.NewEncoder(&out, {CompressionOption(kBest), ConcurrencyOption(3), CompressionOption(kFaster)});
  EXPECT_FALSE(base::WriteFull(*enc, "hello"));
  EXPECT_EQ(out.str(), "hello");
  // Options reach the codec in the order given; a later one wins.
  EXPECT_EQ(lastConfig.compression, kFaster);
  // kBest is overwritten by kFaster, while concurrency 3 is unaffected by either.
  EXPECT_EQ(lastConfig.concurrency, 3);

  base::StringReader in("back");
  auto dec = codec.NewDecoder(&in);
  char buf[8];
  auto [n, err] = dec->Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "back");
}

TEST(Registry, OptionsWithoutASetterAreIgnored) {
  struct noSetters : Config {};
  noSetters cfg;
  // Nothing to assert: each option finds no setter on cfg and changes nothing.
  ApplyEncoderOptions({CompressionOption(kBest), BlockSizeOption(1), ConcurrencyOption(2)}, cfg);
  recordedConfig rec;
  ApplyDecoderOptions({BlockSizeOption(1), ConcurrencyOption(9)}, rec);
  EXPECT_EQ(rec.concurrency, 9);
  // BlockSizeOption finds no BlockSizeSetter on recordedConfig and no decoder option sets
  // compression, so it keeps its sentinel.
  EXPECT_EQ(rec.compression, Compression(-7));
}

TEST(Registry, TextForms) {
  RegisterFake(22, "twentytwo");
  std::string text;
  EXPECT_FALSE(Code(22).MarshalText(&text));
  EXPECT_EQ(text, "twentytwo");
  // Code 23 is free, so its text is invalid, which parses back to -1 rather than 23.
  EXPECT_FALSE(Code(23).MarshalText(&text));
  EXPECT_EQ(text, "invalid");

  Code code(22);
  // Parsing never fails: an unknown name yields -1.
  EXPECT_FALSE(code.UnmarshalText("invalid"));
  EXPECT_EQ(code, kUnregistered);
  EXPECT_FALSE(code.UnmarshalText("twentytwo"));
  EXPECT_EQ(code, Code(22));
  EXPECT_FALSE(code.UnmarshalText(""));
  EXPECT_EQ(code, Code(0));
}

TEST(RegistryDeathTest, DuplicatesStopTheProcess) {
  // With the threadsafe style each death statement runs in a child that re-runs the test, so the
  // parent's registry is never changed by them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RegisterFake(24, "twentyfour");
  EXPECT_EXIT(RegisterFake(24, "other"), testing::ExitedWithCode(2), "^encoding with code 24 already registered\n$");
  // Code 25 is free here, so only the name clash can stop the process.
  EXPECT_EXIT(RegisterFake(25, "twentyfour"), testing::ExitedWithCode(2),
              "^encoding with name \"twentyfour\" already registered\n$");
  // Neither stop left a trace in this process: code 25 is still free.
  EXPECT_EQ(Code(25).String(), "invalid");
}

// Registrations racing with lookups: a name that is found always leads to its codec
// under its code, never to the invalid one.
TEST(Registry, LookupsNeverSeeHalfARegistration) {
  // Codes 40..99, clear of the codes the other tests use.
  constexpr int kFirst = 40, kCount = 60;
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; t++) {
    readers.emplace_back([&] {
      // Readers stop after 2000 rounds or once every registration is done, whichever comes first.
      for (int round = 0; round < 2000 && !done.load(); round++) {
        for (int c = kFirst; c < kFirst + kCount; c++) {
          std::string name = "race" + std::to_string(c);
          Code code = FromName(name);
          // A found name must resolve to the same code and back to the same name; a codec visible
          // in one table but not the other would count here.
          if (code != kUnregistered && (code != Code(c) || code.String() != name)) mismatches++;
        }
      }
    });
  }
  // Registered from the main thread while the readers run.
  for (int c = kFirst; c < kFirst + kCount; c++) RegisterFake(c, "race" + std::to_string(c));
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Once the race is over every name must resolve.
  for (int c = kFirst; c < kFirst + kCount; c++) EXPECT_EQ(FromName("race" + std::to_string(c)), Code(c));
}

TEST(Compression, TextForms) {
  struct Case {
    int value;
    std::string text;
  };
  for (const Case& c : {Case{0, "default"}, Case{1, "faster"}, Case{2, "better"}, Case{3, "best"},
                        Case{4, "compression(4)"}, Case{-1, "compression(-1)"}}) {
    // Values outside 0..3, negative ones included, fall back to the numbered form.
    EXPECT_EQ(Compression(c.value).String(), c.text);
    std::string text;
    EXPECT_FALSE(Compression(c.value).MarshalText(&text));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(fmt::format("{}", Compression(c.value)), c.text);
  }
}

TEST(Compression, FromString) {
  for (int i = 0; i < 4; i++) {
    auto [c, err] = CompressionFromString(Compression(i).String());
    EXPECT_FALSE(err);
    EXPECT_EQ(c, Compression(i));
  }
  // Only the exact four words parse; case, padding and the numbered print form are all rejected.
  for (std::string_view bad : {"Best", "", "compression(4)", "fast", "best\n"}) {
    auto [c, err] = CompressionFromString(bad);
    EXPECT_EQ(c, Compression(-1)) << bad;
    EXPECT_EQ(err.Text(), "unsupported compression level: " + base::Quote(bad));
  }
  Compression c = kBetter;
  EXPECT_EQ(c.UnmarshalText("Best").Text(), "unsupported compression level: \"Best\"");
  // A failed parse leaves the previous level in place.
  EXPECT_EQ(c, kBetter);
  EXPECT_FALSE(c.UnmarshalText("best"));
  EXPECT_EQ(c, kBest);
}

TEST(NullStream, ReadsNothingAndTakesEverything) {
  char buf[4];
  auto [n, err] = DevNull().Read(buf, sizeof buf);
  EXPECT_EQ(n, 0u);
  // EOF on the first Read with no bytes, so a missing input reads as empty.
  EXPECT_TRUE(err.Is(base::ErrEOF()));
  auto [m, werr] = DevNull().Write("abcd", 4);
  EXPECT_EQ(m, 4u);
  EXPECT_FALSE(werr);
}

}  // namespace
}  // namespace felsward::encoding
