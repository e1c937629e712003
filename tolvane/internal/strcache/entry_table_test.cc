#include "tolvane/internal/strcache/entry_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace tolvane::internal::strcache {
namespace {

// Random inserts, erases and lookups against a std::map: every run of slots stays
// findable as entries come and go (deletion moves later entries back).
TEST(EntryTable, AgreesWithAMap) {
  std::mt19937 rng(7);
  EntryTable table;
  std::map<std::string, std::string> model;
  for (int step = 0; step < 20000; step++) {
    std::string key = "k" + std::to_string(rng() % 300);
    std::uint64_t h = EntryTable::Hash(key);
    switch (rng() % 3) {
      case 0: {
        const String& got = table.Insert(key, "v" + key + std::to_string(step), h);
        auto [it, inserted] = model.emplace(key, "v" + key + std::to_string(step));
        ASSERT_EQ(got, it->second) << step;  // a present key keeps its first value
        break;
      }
      case 1:
        table.Erase(key, h);
        model.erase(key);
        break;
      default: {
        const String* got = table.Find(key, h);
        auto it = model.find(key);
        ASSERT_EQ(got != nullptr, it != model.end()) << key << " at " << step;
        if (got) {
          ASSERT_EQ(*got, it->second);
        }
      }
    }
    ASSERT_EQ(table.size(), model.size());
  }
  for (const auto& [k, v] : model) {
    const String* got = table.Find(k, EntryTable::Hash(k));
    ASSERT_NE(got, nullptr) << k;
    EXPECT_EQ(*got, v);
  }
}

TEST(EntryTable, EmptyKeyAndMisses) {
  EntryTable table;
  EXPECT_EQ(table.Find("x", EntryTable::Hash("x")), nullptr);
  table.Erase("x", EntryTable::Hash("x"));  // nothing to erase
  table.Insert("", "empty", EntryTable::Hash(""));
  ASSERT_NE(table.Find("", EntryTable::Hash("")), nullptr);
  EXPECT_EQ(*table.Find("", EntryTable::Hash("")), "empty");
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace tolvane::internal::strcache
