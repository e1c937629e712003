#include "tolvane/packet/protobuf/packet.pb.h"

#include <gtest/gtest.h>

namespace tolvane::packet::protobuf {
namespace {

TEST(Header, Validate) {
  constexpr std::uint64_t kMax = 9223372036854775807u, kOver = 9223372036854775808u;
  struct Case {
    std::uint64_t time, length;
    std::string err;
  };
  const Case cases[] = {
      {kOver, kOver, "with time=9223372036854775808 exceeds the 2^63-1 maximum timestamp"},
      {kMax, kOver, "with length=9223372036854775808 exceeds the 2^63-1 maximum payload length"},
      {kMax, kMax, ""},
      {0, ~0ull, "with length=18446744073709551615 exceeds the 2^63-1 maximum payload length"},
  };
  for (const auto& c : cases) {
    Header h{.Type = static_cast<protobuf::Type>(99), .Time = c.time, .NextLength = c.length,
             .Compression = static_cast<protobuf::Compression>(-3)};  // neither is looked at
    EXPECT_EQ(h.Validate().Text(), c.err);
  }
}

}  // namespace
}  // namespace tolvane::packet::protobuf
