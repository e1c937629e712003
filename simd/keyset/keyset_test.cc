/*
 * Builds key sets with New and checks their slot layout. It runs Lookup and Find on both search
 * paths, the scalar one forced with ScopedFeatures. It covers every set size up to 33 with a
 * duplicate key, the keys New refuses, and the empty set.
 */
#include "simd/keyset/keyset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simd/cpu/cpu.h"

namespace simd::keyset {
namespace {

using namespace std::string_literals;

std::optional<KeySet> Make(std::vector<std::string_view> keys) { return New(std::span<const std::string_view>(keys)); }

// The same condition that decides whether New builds anything.
bool HaveVectors() { return (cpu::X86() & cpu::x86::AVX) != 0 || (cpu::ARM64() & cpu::arm64::ASIMD) != 0; }

TEST(KeySetTest, LookupOnBothPaths) {
  if (!HaveVectors()) GTEST_SKIP() << "no vector support: New gives no key set";
  auto ks = Make({"ID", "Name", "Type"});
  ASSERT_TRUE(ks);
  // Three keys at 16 bytes each.
  ASSERT_EQ(ks->bytes().size(), 48u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ks->bytes().data()) + 16, 16), "Name"s + std::string(12, '\0'));
  const struct {
    std::string key;
    std::size_t lookup, find;
  } cases[] = {
      {"ID", 0, 0},        {"Name", 1, 1},  {"Type", 2, 2}, {"name", 3, 3},
      {"Nam", 3, 3},       {"NameX", 3, 3}, {"", 3, 3},     {std::string(17, 'a'), 3, 3},
      {"Name\0"s, 1, 3},  // the slot matches; the length says it is not the key
      {"ID\0\0\0"s, 0, 3},
  };
  for (int forced = 0; forced < 2; ++forced) {
    // forced 0 keeps the current sets but still resets the kernel, and forced 1 empties them so
    // the scalar lambda is chosen. The set built before the guard stays usable on both paths.
    cpu::ScopedFeatures guard(forced ? 0 : cpu::X86(), 0, forced ? 0 : cpu::ARM64());
    for (const auto& c : cases) {
      EXPECT_EQ(ks->Lookup(c.key), c.lookup) << c.key << " forced=" << forced;
      EXPECT_EQ(ks->Find(c.key), c.find) << c.key << " forced=" << forced;
    }
  }
}

// Sets of every size up to 33, so the four-at-a-time step and the single steps after it
// are both exercised at every slot position; the first duplicate wins.
TEST(KeySetTest, EverySizeAndSlot) {
  if (!HaveVectors()) GTEST_SKIP();
  for (std::size_t n = 0; n <= 33; ++n) {
    std::vector<std::string> keys;
    // Keys run up to "key29" plus nine x's, 14 bytes, so every one fits a slot.
    for (std::size_t i = 0; i < n; ++i) keys.push_back("key" + std::to_string(i) + std::string(i % 10, 'x'));
    // For example, at n = 5 keys[4] equals keys[1], so looking up keys[4] returns 1, the first
    // slot holding it.
    if (n > 3) keys.back() = keys[1];
    auto ks = New(std::span<const std::string>(keys));
    ASSERT_TRUE(ks);
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t want = (n > 3 && i == n - 1) ? 1 : i;
      EXPECT_EQ(ks->Find(keys[i]), want) << n << " " << i;
      EXPECT_EQ(ks->LookupScalar(keys[i]), want) << n << " " << i;
    }
    // A missing key yields n, which is size().
    EXPECT_EQ(ks->Lookup("absent"), n);
  }
}

TEST(KeySetTest, Refusals) {
  EXPECT_FALSE(Make({"ok", std::string_view("a\0b", 3)}));
  EXPECT_FALSE(Make({"ok", "abcdefghijklmnopq"}));  // 17 bytes
  // Exactly 16 bytes is accepted wherever vectors exist.
  EXPECT_TRUE(Make({"abcdefghijklmnop"}) || !HaveVectors());
  {
    cpu::ScopedFeatures none(0, 0, 0);
    // New tests the features when it runs, so with empty sets it refuses.
    EXPECT_FALSE(Make({"ID"}));
  }
  std::vector<std::string_view> keys = {"a", "bb", std::string_view("c\0", 2)};
  KeyCheck c = checkKeys(keys);
  EXPECT_EQ(c.maxLength, 2u);
  EXPECT_TRUE(c.hasZeroByte);
}

TEST(KeySetTest, EmptySet) {
  if (!HaveVectors()) GTEST_SKIP();
  auto ks = Make({});
  ASSERT_TRUE(ks);
  EXPECT_EQ(ks->size(), 0u);
  // With no slots, every lookup returns 0, which equals size().
  EXPECT_EQ(ks->Lookup("x"), 0u);
  EXPECT_EQ(ks->Lookup(""), 0u);
}

}  // namespace
}  // namespace simd::keyset
