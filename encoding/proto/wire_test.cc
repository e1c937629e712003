/*
 * Table tests for the wire helpers. They check Skip's length or exact error text for single
 * fields, groups and bad keys, and the identity of the errors it returns. They also check
 * ReadVarint's status, value and bytes consumed.
 */
#include "encoding/proto/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/io.h"

namespace encoding::proto {
namespace {

// Views a string's bytes as the unsigned span the wire functions take.
std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Skip, LengthOfOneField) {
  struct Case {
    std::string data;
    std::int64_t length;  // -1: an error
    std::string message;
  };
  const PackageErrors errs;
  // In the group case, 0b opens a group (depth 1), 08 01 is a varint, 0b opens again (depth 2),
  // and the two 0c close back to 0, so Skip stops at 6 and leaves "after".
  const std::vector<Case> cases = {
      {std::string("\x08\x96\x01\x10", 4), 3, ""},
      {std::string("\x09", 1) + std::string(8, 'x') + "tail", 9, ""},
      {"\x0a\x02"
       "ab"
       "c",
       4, ""},
      {"\x0d"
       "abcd",
       5, ""},
      {"\x0b\x08\x01\x0b\x0c\x0c"
       "after",
       6, ""},              // a group holding a varint and a group
      {"\x09\x01", 9, ""},  // not checked against the data: the caller does
      {"\x0c", -1, "proto: unexpected end of group"},
      {"\x0e", -1, "proto: illegal wireType 6"},
      {"\x0f", -1, "proto: illegal wireType 7"},
      {"\x0b\x08\x01", -1, "unexpected EOF"},
      {"\x08", -1, "unexpected EOF"},
      {"", -1, "unexpected EOF"},
      {std::string(10, '\xff') + "\x01", -1, "proto: integer overflow"},
      {"\x0a\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", -1, "proto: negative length found during unmarshaling"},
      {"\x0a\xff\xff\xff\xff\xff\xff\xff\xff\x7f", -1, "proto: negative length found during unmarshaling"},
  };
  for (const Case& c : cases) {
    auto [n, err] = Skip(Span(c.data), errs);
    if (c.length >= 0) {
      EXPECT_FALSE(err) << err.Text();
      EXPECT_EQ(n, c.length);
    } else {
      EXPECT_EQ(err.Text(), c.message);
    }
  }
  // Errors are also checked by identity: Skip must return the package's own value, not a new error
  // with the same text.
  EXPECT_TRUE(Skip(Span("\x0c"), errs).err == errs.unexpectedEndOfGroup);
  EXPECT_TRUE(Skip(Span("\x08"), errs).err == base::ErrUnexpectedEOF());
}

TEST(ReadVarint, KeepsTheBitsReadOnFailure) {
  struct Case {
    std::string data;
    VarintStatus status;
    std::uint64_t value;
    std::size_t read;
  };
  // A truncated read of two 0xff bytes keeps its 14 bits, 0x3fff; nine 0xff bytes and a tenth byte
  // fill all 64 bits.
  const std::vector<Case> cases = {
      {"\x01", VarintStatus::kOk, 1, 1},
      {"\x96\x01", VarintStatus::kOk, 150, 2},
      {"\xff\xff", VarintStatus::kTruncated, 0x3fff, 2},
      {"", VarintStatus::kTruncated, 0, 0},
      {std::string(9, '\xff') + "\x01", VarintStatus::kOk, ~0ull, 10},
      {std::string(9, '\xff') + "\x7f", VarintStatus::kOk, ~0ull, 10},  // bits beyond 64 are dropped
      {std::string(10, '\xff') + "\x01", VarintStatus::kOverflow, ~0ull, 10},
  };
  for (const Case& c : cases) {
    const std::uint8_t* p = Span(c.data).data();
    // v starts nonzero so that the empty case shows a read of no bytes still leaves v at 0.
    std::uint64_t v = 12345;
    EXPECT_EQ(ReadVarint(p, p + c.data.size(), v), c.status);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(static_cast<std::size_t>(p - Span(c.data).data()), c.read);
  }
}

}  // namespace
}  // namespace encoding::proto
