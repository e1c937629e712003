/*
 * Checks both forms of DebugFormFormatter: a type with String() and one with only a string_view
 * conversion each print their text for "{}" and GoString() for "{:#}", and an unknown spec fails.
 */
#include "base/debug_form.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Named {
  std::string String() const { return "text"; }
  std::string GoString() const { return "Named(text)"; }
};
struct Viewed {
  operator std::string_view() const { return "view"; }  // NOLINT(google-explicit-constructor)
  std::string GoString() const { return "Viewed(view)"; }
};

}  // namespace

template <>
struct fmt::formatter<Named> : base::DebugFormFormatter<Named> {};
template <>
struct fmt::formatter<Viewed> : base::DebugFormFormatter<Viewed> {};

namespace {

TEST(DebugFormFormatter, TextAndDebugForms) {
  EXPECT_EQ(fmt::format("{} {:#}", Named(), Named()), "text Named(text)");
  EXPECT_EQ(fmt::format("{} {:#}", Viewed(), Viewed()), "view Viewed(view)");
  // The form allows only the '#' flag and no verb, so "x" must throw; fmt::runtime keeps fmt from
  // rejecting the string at compile time.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:x}"), Named()), fmt::format_error);
}

}  // namespace
