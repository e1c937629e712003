/*
 * Checks ID against independent references: the decimal text against plain 128-bit division,
 * parsing by round trip and by hand-picked wrapping cases, and ordering, stepping, the binary
 * form, the JSON codec and the base10 limb helpers directly. Most tests loop over a table of cases
 * and add the input or the text to each failure message.
 */
#include "tolvane/packet/id.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encoding/json/json.h"
#include "tolvane/packet/base10.h"

namespace tolvane::packet {
namespace {

constexpr std::uint64_t kMax = ~std::uint64_t{0};
const ID kAllOnes = ID::FromUint128(kMax, kMax);

// Plain 128-bit reference for the decimal text.
std::string Reference(std::uint64_t hi, std::uint64_t lo) {
  // Repeated division by 10 on the native 128-bit type, independent of the limb code; the do-while
  // loop still produces "0" for zero.
  unsigned __int128 v = static_cast<unsigned __int128>(hi) << 64 | lo;
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return s;
}

TEST(ID, DecimalText) {
  struct Case {
    ID id;
    const char* want;
  };
  // The cases sit at limb edges: 10^10 - 1 still fits in one limb, 10^10 needs two, and 10^10 + 1
  // needs its lower limb printed with its leading zeros as 0000000001.
  const Case cases[] = {
      {ID(), "0"},
      {ID::FromUint128(0, 1), "1"},
      {ID::FromUint128(0, 9'999'999'999), "9999999999"},
      {ID::FromUint128(0, 10'000'000'000), "10000000000"},  // one limb becomes two
      {ID::FromUint128(0, 10'000'000'001), "10000000001"},  // inner limb keeps its zeros
      {ID::FromUint128(0, kMax), "18446744073709551615"},
      {ID::FromUint128(1, 0), "18446744073709551616"},
      {ID::FromUint128(1, 1), "18446744073709551617"},
      {kAllOnes, "340282366920938463463374607431768211455"},
      // 10^30: limbs of zeros below the top one.
      {ID::FromUint128(54210108624ULL, 5076944270305263616ULL), "1000000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id.String(), c.want);
    std::string text = "x";
    EXPECT_FALSE(c.id.MarshalText(&text));
    EXPECT_EQ(text, std::string("x") + c.want);  // appends
    EXPECT_EQ(fmt::format("{}", c.id), c.want);
  }
}

TEST(ID, DecimalTextMatchesReferenceAndRoundTrips) {
  // Seed 7 makes every run draw the same values. Each round adds one pair with both halves random
  // and one pair whose high half is zero.
  std::mt19937_64 rng(7);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> values;
  for (int i = 0; i < 2000; i++) {
    // Mix the widths so short and long numbers both appear.
    int shift = static_cast<int>(rng() % 64);
    values.push_back({rng() >> shift, rng() >> static_cast<int>(rng() % 64)});
    values.push_back({0, rng() >> shift});
  }
  // Adds 10^k - 1 for k from 0 to 19, that is 0, 9, 99 and so on up to nineteen nines, the largest
  // value of each digit count.
  for (std::uint64_t p = 1, k = 0; k < 20; k++, p *= 10) values.push_back({0, p - 1});
  for (auto [hi, lo] : values) {
    ID id = ID::FromUint128(hi, lo);
    std::string s = id.String();
    ASSERT_EQ(s, Reference(hi, lo));
    auto [back, err] = ParseID(s);
    ASSERT_FALSE(err) << s;
    ASSERT_EQ(back, id) << s;
  }
}

TEST(ID, Parse) {
  struct Case {
    std::string text;
    ID want;
  };
  // Leading zeros and the empty text are accepted. 10 * 2^128 - 1 parses to all ones because 10 *
  // 2^128 is zero modulo 2^128.
  const Case cases[] = {
      {"", ID()},
      {"0", ID()},
      {"000123", ID::FromUint128(0, 123)},
      {"18446744073709551616", ID::FromUint128(1, 0)},
      {"340282366920938463463374607431768211455", kAllOnes},
      // 2^128 and beyond wrap.
      {"340282366920938463463374607431768211456", ID()},
      {"340282366920938463463374607431768211457", ID::FromUint128(0, 1)},
      {"3402823669209384634633746074317682114560", ID()},                                           // 10 * 2^128
      {"3402823669209384634633746074317682114559", kAllOnes},                                       // 10 * 2^128 - 1
      {"1" + std::string(60, '0'), ID::FromUint128(0xd762422c946590d9ULL, 0x1000000000000000ULL)},  // 10^60 mod 2^128
  };
  for (const auto& c : cases) {
    auto [id, err] = ParseID(c.text);
    EXPECT_FALSE(err) << c.text << ": " << err.Text();
    EXPECT_EQ(id, c.want) << c.text;
  }
  // Every byte of 2^128 - 1 is 0xff, so the parsed value reaches byte 0 as well as byte 15.
  for (int i = 0; i < 16; i++) EXPECT_EQ(ParseID("340282366920938463463374607431768211455").value.bytes[i], 0xff);
}

TEST(ID, ParseErrors) {
  struct Case {
    std::string text;
    const char* want;
  };
  // Signs, spaces, separators, quotes, a NUL, Arabic-Indic digits and a 0xff byte are all refused,
  // and the error quotes the whole text.
  const Case cases[] = {
      {"-1", R"(invalid base-10 representation: "-1")"},
      {"+1", R"(invalid base-10 representation: "+1")"},
      {" 1", R"(invalid base-10 representation: " 1")"},
      {"1 ", R"(invalid base-10 representation: "1 ")"},
      {"12a", R"(invalid base-10 representation: "12a")"},
      {"1.5", R"(invalid base-10 representation: "1.5")"},
      {"0x10", R"(invalid base-10 representation: "0x10")"},
      {"1_000", R"(invalid base-10 representation: "1_000")"},
      {"\"1\"", R"(invalid base-10 representation: "\"1\"")"},
      {std::string("1\0", 2), R"(invalid base-10 representation: "1\x00")"},
      {"١٢", R"(invalid base-10 representation: "١٢")"},  // non-ASCII digits
      {"1\xff", R"(invalid base-10 representation: "1\xff")"},
  };
  for (const auto& c : cases) {
    auto [id, err] = ParseID(c.text);
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(err.Text(), c.want);
    // The zero ID comes with every error.
    EXPECT_TRUE(id.IsZero());
  }
  // UnmarshalText keeps the old value on an error.
  ID id = ID::FromUint128(0, 42);
  EXPECT_TRUE(id.UnmarshalText("4x2"));
  EXPECT_EQ(id, ID::FromUint128(0, 42));
  EXPECT_FALSE(id.UnmarshalText("7"));
  EXPECT_EQ(id, ID::FromUint128(0, 7));
}

TEST(ID, ParseOtherBases) {
  EXPECT_EQ(ParseUint128("ff", 16).value, (std::pair<std::uint64_t, std::uint64_t>{0, 255}));
  EXPECT_EQ(ParseUint128("FF", 16).value, (std::pair<std::uint64_t, std::uint64_t>{0, 255}));
  // zz in base 36 is 35 * 36 + 35 = 1295.
  EXPECT_EQ(ParseUint128("zz", 36).value, (std::pair<std::uint64_t, std::uint64_t>{0, 36 * 36 - 1}));
  // A 1 followed by 64 zeros in base 2 is 2^64, which sets only the high half.
  EXPECT_EQ(ParseUint128("1" + std::string(64, '0'), 2).value, (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
  // A digit outside the base uses the base-10 wording whatever the base.
  EXPECT_EQ(ParseUint128("12", 2).err.Text(), R"(invalid base-10 representation: "12")");
  EXPECT_EQ(ParseUint128("1", 1).err.Text(), "unrecognized base: 1");
  EXPECT_EQ(ParseUint128("1", 37).err.Text(), "unrecognized base: 37");
  EXPECT_EQ(ParseUint128("1", -5).err.Text(), "unrecognized base: -5");
}

TEST(ID, CompareAndStep) {
  const ID zero, one = ID::FromUint128(0, 1), big = ID::FromUint128(1, 0);
  const ID lowOnes = ID::FromUint128(0, kMax);
  EXPECT_EQ(zero.Compare(one), -1);
  EXPECT_EQ(one.Compare(zero), 1);
  EXPECT_EQ(big.Compare(big), 0);
  EXPECT_TRUE(lowOnes.Before(big));                                       // the high half decides
  EXPECT_TRUE(ID::FromUint128(0x8000000000000000ULL, 0).After(lowOnes));  // unsigned
  EXPECT_TRUE(big.Equal(ID::FromUint128(1, 0)));
  EXPECT_FALSE(big.Equal(one));
  EXPECT_TRUE(zero.IsZero());
  EXPECT_FALSE(ID::FromUint128(1, 0).IsZero());

  EXPECT_EQ(kAllOnes.Next(), zero);
  EXPECT_EQ(zero.Prev(), kAllOnes);
  EXPECT_EQ(lowOnes.Advance(1), big);
  EXPECT_EQ(big.MoveBack(1), lowOnes);
  // (2^64 - 1) + (2^64 - 1) = 2^65 - 2, which is a high half of 1 and a low half of kMax - 1.
  EXPECT_EQ(lowOnes.Advance(kMax), ID::FromUint128(1, kMax - 1));
  // 1 - 2 wraps to 2^128 - 1.
  EXPECT_EQ(one.MoveBack(2), kAllOnes);

  EXPECT_EQ(big.Dist(big), zero);
  EXPECT_EQ(one.Dist(big), lowOnes);
  EXPECT_EQ(big.Dist(one), ID::FromUint128(kMax, 1));  // wraps

  // Uint64 returns the low half even when the high half is not zero; the flag says whether the low
  // half is the whole value.
  EXPECT_EQ(big.Uint64(), (std::pair<std::uint64_t, bool>{0, false}));
  EXPECT_EQ(ID::FromUint128(3, 9).Uint64(), (std::pair<std::uint64_t, bool>{9, false}));
  EXPECT_EQ(lowOnes.Uint64(), (std::pair<std::uint64_t, bool>{kMax, true}));
  EXPECT_EQ(ID::FromUint128(3, 9).Uint128(), (std::pair<std::uint64_t, std::uint64_t>{3, 9}));
  EXPECT_EQ(ID::FromUint128(0x0102030405060708ULL, 0).bytes[0], 1);
  EXPECT_EQ(ID::FromUint128(0, 0x0102030405060708ULL).bytes[15], 8);
  EXPECT_EQ(ID::Size(), 16);
}

TEST(ID, BinaryForm) {
  struct Case {
    ID id;
    std::string want;
  };
  ID topByte;
  topByte.bytes[0] = 1;
  // The compact form keeps bytes from the least significant up to the highest non-zero one, so
  // zero is empty and 0x0102 becomes 02 01.
  const Case cases[] = {
      {ID(), ""},
      {ID::FromUint128(0, 1), "\x01"},
      {ID::FromUint128(0, 0x0102), "\x02\x01"},
      {ID::FromUint128(0, 0x0100), std::string("\x00\x01", 2)},  // inner zeros kept
      {topByte, std::string(15, '\0') + "\x01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id.Bytes(), c.want);
    std::string out = "ab";
    EXPECT_FALSE(c.id.MarshalBinary(&out));
    EXPECT_EQ(out, "ab" + c.want);
    std::string appended = "xyz";
    c.id.Append(&appended);
    EXPECT_EQ(appended, "xyz" + c.want);
    // back starts non-zero so that the test shows UnmarshalBinary replacing every byte.
    ID back = ID::FromUint128(9, 9);
    EXPECT_FALSE(back.UnmarshalBinary(c.want));
    EXPECT_EQ(back, c.id);
  }
  ID keep = ID::FromUint128(0, 5);
  // A buffer of 17 bytes is refused, and keep retains its old value.
  EXPECT_EQ(keep.UnmarshalBinary(std::string(17, '\x01')).Text(), "cannot decode packet id from buffer of size 17");
  EXPECT_EQ(keep, ID::FromUint128(0, 5));
}

TEST(Base10, LimbHelpers) {
  using namespace detail;
  EXPECT_EQ(kOne.n, 1);
  EXPECT_EQ(kOne.limb[0], 1u);
  // 2^64 = 1844674407 3709551616
  EXPECT_EQ(kTwoTo64.n, 2);
  EXPECT_EQ(kTwoTo64.limb[0], 3709551616u);
  EXPECT_EQ(kTwoTo64.limb[1], 1844674407u);
  auto text = [](const base10& x) {
    std::string s;
    AppendString(x, &s);
    return s;
  };
  EXPECT_EQ(text(base10{}), "0");
  // pow with an exponent of 0 returns kOne. pow(2^64, 2) is 2^128, one more than the largest ID.
  EXPECT_EQ(text(pow(kTwoTo64, 0)), "1");
  EXPECT_EQ(text(pow(kTwoTo64, 2)), "340282366920938463463374607431768211456");
  EXPECT_EQ(text(pow(inc(base10{}, 10), 30)), "1" + std::string(30, '0'));
  // The largest limbs multiplied: partial sums beyond 64 bits.
  base10 nines = inc(base10{}, 9'999'999'999);
  // 9999999999 * 10^10 + 9999999999 = 10^20 - 1, held in two limbs of 9999999999 each.
  nines = add(mul(nines, inc(base10{}, kLimbBase)), nines);  // 10^20 - 1
  // (10^20 - 1)^2 = 10^40 - 2 * 10^20 + 1, which is nineteen nines, an 8, nineteen zeros and a 1.
  EXPECT_EQ(text(mul(nines, nines)), "9999999999999999999800000000000000000001");
  EXPECT_EQ(text(add(nines, kOne)), "1" + std::string(20, '0'));
  // A zero operand returns the empty value without entering the loop.
  EXPECT_EQ(mul(base10{}, nines), base10{});
}

}  // namespace
}  // namespace tolvane::packet

namespace tolvane::packet {
namespace {

// The codec reaches an ID through its text hooks: a JSON string of decimal digits.
TEST(ID, ThroughTheJSONCodec) {
  // Zero, 2^64 and 2^128 - 1 take no limbs, two limbs and four limbs respectively.
  const std::vector<ID> ids = {ID(), ID::FromUint128(1, 0), kAllOnes};
  auto [text, err] = encoding::json::Marshal(ids);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(text, R"(["0","18446744073709551616","340282366920938463463374607431768211455"])");
  std::vector<ID> back;
  ASSERT_FALSE(encoding::json::Unmarshal(text, &back));
  EXPECT_EQ(back, ids);
  ID id;
  EXPECT_TRUE(encoding::json::Unmarshal("12", &id));  // a number is not the text form
  // The quoted string reaches UnmarshalText, and its error carries ParseID's wording with the
  // whole text quoted.
  EXPECT_EQ(encoding::json::Unmarshal(R"("1 2")", &id).Text(), R"(invalid base-10 representation: "1 2")");
}

}  // namespace
}  // namespace tolvane::packet
