/*
 * Tests the byte-coding helpers: fixed-width little- and big-endian stores and loads, the varint
 * writers with their length function, and the three varint readers. The readers share one
 * contract. Each takes a cursor and an end pointer, returns a Status, and on success moves the
 * cursor past the bytes it read. GetVarint64 leaves its cursor in place on truncation or overflow,
 * and its output too on truncation. GetVarint64KeepingBits instead moves past every byte it read
 * and stores the bits gathered so far.
 */
#include "base/coding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace base::coding {
namespace {

// Encodes v into a fresh string through AppendVarint, so each test can compare or decode the whole
// encoding.
std::string Varint(std::uint64_t v) {
  std::string s;
  AppendVarint(&s, v);
  return s;
}

TEST(CodingTest, FixedWidthLittleAndBigEndian) {
  char b[8];
  // Fixed32 and Fixed64 put the lowest byte first, so 0x04030201 is stored as bytes 01 02 03 04.
  StoreFixed32(b, 0x04030201u);
  EXPECT_EQ(std::string(b, 4), std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(LoadFixed32(b), 0x04030201u);
  StoreFixed64(b, 0x0807060504030201ull);
  EXPECT_EQ(std::string(b, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  EXPECT_EQ(LoadFixed64(b), 0x0807060504030201ull);
  StoreBigEndian64(b, 0x0102030405060708ull);
  EXPECT_EQ(std::string(b, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  EXPECT_EQ(LoadBigEndian64(b), 0x0102030405060708ull);
  // The 32- and 16-bit big-endian loads read only the leading bytes of the 64-bit value stored
  // above, giving its top four and top two bytes.
  EXPECT_EQ(LoadBigEndian32(b), 0x01020304u);
  EXPECT_EQ(LoadBigEndian16(b), 0x0102u);
  StoreBigEndian16(b, 0xa1b2);
  EXPECT_EQ(std::string(b, 2), "\xa1\xb2");
}

TEST(CodingTest, VarintRoundTripsAndLengths) {
  // Each varint byte carries 7 bits, so the length is the bit count divided by 7, rounded up: 127
  // fits one byte, 128 needs two, 16383 (14 bits) two and 16384 three, UINT32_MAX's 32 bits five,
  // and any value with bit 63 set ten.
  struct Case {
    std::uint64_t v;
    int len;
  } cases[] = {{0, 1},     {1, 1},     {127, 1},        {128, 2},         {300, 2},
               {16383, 2}, {16384, 3}, {UINT32_MAX, 5}, {1ull << 63, 10}, {UINT64_MAX, 10}};
  for (auto c : cases) {
    std::string s = Varint(c.v);
    EXPECT_EQ(static_cast<int>(s.size()), c.len) << c.v;
    EXPECT_EQ(VarintLength(c.v), c.len) << c.v;
    const char* p = s.data();
    std::uint64_t got = 0;
    // ASSERT rather than EXPECT, since got and p mean nothing once decoding failed.
    ASSERT_EQ(GetVarint64(&p, s.data() + s.size(), &got), Status::kOk) << c.v;
    EXPECT_EQ(got, c.v);
    EXPECT_EQ(p, s.data() + s.size());

    char room[kMaxVarint64Length];
    // PutVarintBefore writes backwards so the encoding ends exactly at the given end, and returns
    // where it starts; kMaxVarint64Length bytes hold even the ten-byte case.
    char* start = PutVarintBefore(room + sizeof room, c.v);
    EXPECT_EQ(std::string(start, room + sizeof room), s);
  }
  // 300 is 0b100101100: the low seven bits 0x2c with the continuation bit set give 0xac, and the
  // remaining 300 >> 7 = 2 gives the last byte 0x02.
  EXPECT_EQ(Varint(300), "\xac\x02");
}

// Every proper prefix of a varint is truncated, and the reader leaves its inputs alone.
TEST(CodingTest, VarintTruncatedAtEveryLength) {
  for (std::uint64_t v : {std::uint64_t{128}, std::uint64_t{1} << 35, std::uint64_t{UINT64_MAX}}) {
    std::string s = Varint(v);
    // n runs from 0, the empty input, to one byte short of the full encoding, whose last byte is
    // the only one without a continuation bit.
    for (std::size_t n = 0; n < s.size(); n++) {
      std::string cut = s.substr(0, n);
      const char* p = cut.data();
      // A marker that must survive the failed read untouched.
      std::uint64_t got = 42;
      EXPECT_EQ(GetVarint64(&p, cut.data() + n, &got), Status::kTruncated) << v << " cut at " << n;
      EXPECT_EQ(p, cut.data());
      EXPECT_EQ(got, 42u);
    }
  }
}

TEST(CodingTest, VarintOverflow) {
  // Ten continuation bytes already carry 70 bits; an eleventh byte cannot belong to any 64-bit
  // value, so the reader reports overflow and leaves the cursor where it was.
  std::string eleven(10, '\x80');
  eleven.push_back('\x01');
  const char* p = eleven.data();
  std::uint64_t got = 0;
  EXPECT_EQ(GetVarint64(&p, eleven.data() + eleven.size(), &got), Status::kOverflow);
  EXPECT_EQ(p, eleven.data());

  // A tenth byte that carries more than bit 63 still reads: the extra bits are dropped.
  std::string ten(9, '\xff');
  // Nine 0xff bytes give 63 one-bits; 0x7f supplies bit 63 and six more that fall outside the
  // value.
  ten.push_back('\x7f');
  p = ten.data();
  ASSERT_EQ(GetVarint64(&p, ten.data() + ten.size(), &got), Status::kOk);
  EXPECT_EQ(got, UINT64_MAX);
}

// The keeping reader moves past every byte it read and holds their bits, whatever the
// outcome; on success it agrees with GetVarint64.
TEST(CodingTest, VarintKeepingBits) {
  // read is how far the cursor must move; the overflow case stops after ten bytes, each 0x81
  // adding one bit at 0, 7, 14, ... 63, hence 0x8102040810204081.
  struct Case {
    std::string in;
    Status want;
    std::uint64_t v;
    std::size_t read;
  } cases[] = {
      {"\x05rest", Status::kOk, 5, 1},
      {"\xac\x02", Status::kOk, 300, 2},
      {"", Status::kTruncated, 0, 0},
      {"\xff", Status::kTruncated, 0x7f, 1},
      {"\xff\xff", Status::kTruncated, 0x3fff, 2},
      {std::string(9, '\xff') + "\x7f", Status::kOk, UINT64_MAX, 10},
      {std::string(10, '\x81') + "\x01", Status::kOverflow, 0x8102040810204081ull, 10},
  };
  for (const auto& c : cases) {
    const char* p = c.in.data();
    std::uint64_t got = 42;
    EXPECT_EQ(GetVarint64KeepingBits(&p, c.in.data() + c.in.size(), &got), c.want) << c.read;
    EXPECT_EQ(got, c.v) << c.read;
    EXPECT_EQ(static_cast<std::size_t>(p - c.in.data()), c.read);
  }
  for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{1} << 35, std::uint64_t{UINT64_MAX}}) {
    std::string s = Varint(v);
    for (std::size_t n = 0; n <= s.size(); n++) {
      const char* p = s.data();
      std::uint64_t got = 0;
      Status st = GetVarint64KeepingBits(&p, s.data() + n, &got);
      EXPECT_EQ(st, n == s.size() ? Status::kOk : Status::kTruncated) << v << " cut at " << n;
      EXPECT_EQ(static_cast<std::size_t>(p - s.data()), n);
      // A cut at n bytes delivers only the low 7n bits; the full-length branch is taken when n
      // equals the size, which also keeps the shift for UINT64_MAX (7 × 10 = 70) from passing 64
      // bits.
      EXPECT_EQ(got, n == s.size() ? v : v & ((std::uint64_t{1} << (7 * n)) - 1)) << v << " cut at " << n;
    }
  }
}

TEST(CodingTest, Varint32Limits) {
  // Four 0xff bytes give 28 bits and 0x0f the last four, exactly UINT32_MAX; 0x1f would set bit
  // 32, and a sixth byte exceeds the five a 32-bit varint may use. The zero byte is built with an
  // explicit length because a plain literal stops at its first NUL.
  struct Case {
    std::string in;
    Status want;
    std::uint32_t v;
  } cases[] = {
      {"\xff\xff\xff\xff\x0f", Status::kOk, UINT32_MAX},  {"\xff\xff\xff\xff\x1f", Status::kOverflow, 0},
      {"\x80\x80\x80\x80\x80\x01", Status::kOverflow, 0}, {"\x80\x80", Status::kTruncated, 0},
      {std::string("\x00", 1), Status::kOk, 0},
  };
  for (const auto& c : cases) {
    const char* p = c.in.data();
    std::uint32_t got = 0;
    EXPECT_EQ(GetVarint32(&p, c.in.data() + c.in.size(), &got), c.want);
    // Only successful reads define got.
    if (c.want == Status::kOk) {
      EXPECT_EQ(got, c.v);
    }
  }
}

}  // namespace
}  // namespace base::coding
