#include "tolvane/errors/errors.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/context.h"
#include "base/io.h"
#include "felsward/felsward.h"

namespace tolvane::errors {
namespace {

TEST(Class, FullNames) {
  auto root = std::make_shared<const Class>("job");
  Class validate(root, "validate");
  EXPECT_EQ(root->name(), "job");
  EXPECT_EQ(root->full(), "job");
  EXPECT_EQ(root->parent(), nullptr);
  EXPECT_EQ(validate.name(), "validate");
  EXPECT_EQ(validate.full(), "validate job");
  EXPECT_EQ(validate.parent(), root.get());
  // Only the parent's own name is used, not its full name.
  auto mid = std::make_shared<const Class>(root, "marshal");
  EXPECT_EQ(Class(mid, "x").full(), "x marshal");
}

TEST(Class, WrapAndIs) {
  auto root = std::make_shared<const Class>("packet");
  auto child = std::make_shared<const Class>(root, "unmarshal");
  Class other("operation");

  base::Error cause = base::New("bad byte");
  base::Error err = child->Wrap(cause);
  EXPECT_EQ(err.Text(), "unmarshal packet: bad byte");
  EXPECT_TRUE(err.Is(cause));
  EXPECT_TRUE(child->Is(err));
  EXPECT_TRUE(root->Is(err));  // a child's error is also of its parent's class
  EXPECT_FALSE(other.Is(err));
  EXPECT_FALSE(child->Is(root->Wrap(cause)));
  EXPECT_FALSE(child->Is(cause));
  EXPECT_TRUE(child->Is(base::Errorf("decoding: {}", base::Wrap(err))));
  EXPECT_FALSE(child->Wrap(base::Error()));

  // The error keeps its text after a short-lived class is gone.
  base::Error outlives;
  {
    Class temp(root, "temp");
    outlives = temp.Wrap(cause);
  }
  EXPECT_EQ(outlives.Text(), "temp packet: bad byte");
  EXPECT_TRUE(root->Is(outlives));
}

TEST(ShortName, ByIdentityOnly) {
  Init();
  struct Case {
    base::Error err;
    const char* want;
  };
  const Case cases[] = {
      {base::ErrCanceled(), "cancel"},
      {base::ErrEOF(), "EOF"},
      {base::ErrClosedPipe(), "closed-pipe"},
      {base::ErrNoProgress(), "no-progress"},
      {base::ErrShortBuffer(), "short-buffer"},
      {base::ErrShortWrite(), "short-write"},
      {base::ErrUnexpectedEOF(), "unexpected-EOF"},
  };
  for (const auto& c : cases) {
    auto got = ShortName(c.err);
    ASSERT_TRUE(got.has_value()) << c.want;
    EXPECT_EQ(*got, c.want);
    // Same text, other identity: unknown.
    EXPECT_FALSE(ShortName(base::New(c.err.Text())).has_value()) << c.want;
  }
  // The table is an exact-key map: a wrapping error is not the well-known value.
  EXPECT_FALSE(ShortName(base::Errorf("x: {}", base::Wrap(base::ErrEOF()))).has_value());
  EXPECT_FALSE(ShortName(base::Error()).has_value());
}

TEST(StorageAliases, AreTheStorageValues) {
  EXPECT_TRUE(ErrNotFound() == felsward::ErrNotFound());
  EXPECT_TRUE(ErrCorrupted() == felsward::ErrCorrupted());
  EXPECT_FALSE(base::New("not found").Is(ErrNotFound()));
}

}  // namespace
}  // namespace tolvane::errors
