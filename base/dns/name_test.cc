/*
 * Table test of EqualNames: ASCII case folding, only one trailing dot dropped, the empty name
 * equal to ".", and bytes that must not fold: UTF-8 letters, and "[" against "{", which differ by
 * the same 0x20 bit as an ASCII case pair.
 */
#include "base/dns/name.h"

#include <gtest/gtest.h>

namespace base::dns {
namespace {

TEST(Names, EqualNames) {
  struct Case {
    const char *a, *b;
    bool want;
  } cases[] = {
      {"svc.test", "svc.test", true},
      {"Svc.TEST", "svc.test", true},
      {"svc.test.", "svc.test", true},
      {"svc.test..", "svc.test", false},
      {"svc.tes", "svc.test", false},
      {"", ".", true},
      {"\xc3\x84.test", "\xc3\xa4.test", false},  // only ASCII letters fold
      {"[.test", "{.test", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualNames(c.a, c.b), c.want) << c.a << " " << c.b;
}

}  // namespace
}  // namespace base::dns
