// Identifiers from their text forms, for tests.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "tracing/id.h"

namespace tracing::testing {

inline TraceID TraceIDOf(std::string_view hex) {
  TraceID id;
  EXPECT_FALSE(id.UnmarshalText(hex)) << hex;
  return id;
}
inline SpanID SpanIDOf(std::string_view hex) {
  SpanID id;
  EXPECT_FALSE(id.UnmarshalText(hex)) << hex;
  return id;
}

}  // namespace tracing::testing
