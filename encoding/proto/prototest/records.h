// Encoding and decoding records in table tests, with the bytes as spaced hexadecimal.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "encoding/proto/message.h"
#include "encoding/proto/prototest/bytes.h"

namespace encoding::proto::prototest {

// m's encoding; a failure, or a size that is not the encoding's length, fails the test.
template <Record T>
std::string Encode(const T& m) {
  auto [b, err] = proto::Marshal(m);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(b.size(), proto::Size(m));
  return b;
}

// Decodes hex into a fresh T: the error text (empty on success) and the hex of what
// the record then encodes to.
template <Record T>
std::pair<std::string, std::string> DecodeAgain(std::string_view hex) {
  T m;
  base::Error err = proto::Unmarshal(Bytes(hex), m);
  return {err.Text(), Hex(Encode(m))};
}

}  // namespace encoding::proto::prototest
