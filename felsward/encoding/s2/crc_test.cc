#include "felsward/encoding/s2/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace felsward::encoding::s2 {
namespace {

TEST(Crc32c, StandardCheckValueAndMaskedForm) {
  EXPECT_EQ(Crc32c(""), 0u);
  EXPECT_EQ(Crc32c("123456789"), 0xe3069283u);
  EXPECT_EQ(internal::Crc32cByTable("123456789"), 0xe3069283u);
  // The masked checksum of "abc" as a stream's uncompressed chunk carries it.
  EXPECT_EQ(MaskedCrc32c("abc"), 0x21f1576eu);
}

// The instruction path works in three stripes of 2048 bytes with a tail: lengths around
// every joint and misaligned starts must give the table's result.
TEST(Crc32c, InstructionPathAgreesWithTable) {
  std::mt19937 rng(7);
  std::string data(40000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 63u, 2047u, 2048u, 6143u, 6144u, 6145u, 6151u, 12288u, 12300u, 39990u}) {
    for (std::size_t start : {0u, 1u, 3u, 7u}) {
      std::string_view part(data.data() + start, len);
      EXPECT_EQ(Crc32c(part), internal::Crc32cByTable(part)) << "length " << len << " at " << start;
    }
  }
}

}  // namespace
}  // namespace felsward::encoding::s2
