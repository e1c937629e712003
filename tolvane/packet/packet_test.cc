/*
 * Checks, after Init, that Classes has a root named packet with no parent and three children whose
 * full names put the verb before packet. It also checks that the three error values carry their
 * texts.
 */
#include "tolvane/packet/packet.h"

#include <gtest/gtest.h>

namespace tolvane::packet {
namespace {

TEST(Startup, ClassesAndErrors) {
  Init();
  const errors::Family& f = Classes();
  EXPECT_EQ(f.root->name(), "packet");
  EXPECT_EQ(f.root->full(), "packet");
  EXPECT_EQ(f.root->parent(), nullptr);
  const errors::Class* children[] = {f.marshal.get(), f.unmarshal.get(), f.validate.get()};
  const char* names[] = {"marshal", "unmarshal", "validate"};
  const char* fulls[] = {"marshal packet", "unmarshal packet", "validate packet"};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(children[i]->name(), names[i]);
    EXPECT_EQ(children[i]->full(), fulls[i]);
    EXPECT_EQ(children[i]->parent(), f.root.get());
  }
  EXPECT_EQ(ErrRangeTooShort().Text(), "byte slice is too short to contain a packet range");
  EXPECT_EQ(ErrRangeTooLong().Text(), "byte slice is too long to contain a packet range");
  EXPECT_EQ(ErrIDTooLong().Text(), "byte slice is too long to contain a packet id");
  // The two errors have different texts and compare unequal.
  EXPECT_FALSE(ErrRangeTooLong() == ErrIDTooLong());
}

}  // namespace
}  // namespace tolvane::packet
