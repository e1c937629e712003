/*
 * Describes three sample records: one with a blank field, an embedded base and an embedded pointer
 * member. Checks that the descriptors list fields in declaration order with their annotations,
 * reach the members through get, and give the expected type texts.
 */
#include "base/refl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace sample {

struct common {
  std::string Address;
  bool Watch{};
};
// Address has an empty default, .def = "", which must read back as an empty text, unlike Watch's
// absent one.
REFL_DESCRIBE(common, "sample.common", REFL_FIELD(Address, .flag = "-c,--address", .help = "Where", .def = ""),
              REFL_FIELD(Watch, .flag = "-w,--watch"))

struct Inner {
  int X{};
};
REFL_DESCRIBE(Inner, "sample.Inner", REFL_FIELD(X, .json = "x,omitempty"))

struct outer : common {
  base::Int Top{};
  std::unique_ptr<Inner> In;
};
// The embedded common is named by its type's short name, which is lower-case, so it is unexported;
// the member embedding is named "Inner" and is exported.
REFL_DESCRIBE(outer, "sample.outer", REFL_BLANK(.help = "one line"), REFL_EMBED(common), REFL_FIELD(Top),
              REFL_EMBED_MEMBER(In, "Inner"))

}  // namespace sample

namespace {

TEST(Refl, FieldsInDeclarationOrderWithAnnotations) {
  std::vector<std::string> names;
  std::vector<bool> exported;
  refl::ForEachField<sample::outer>([&](const auto& f) {
    names.emplace_back(f.name);
    exported.push_back(f.exported());
  });
  EXPECT_EQ(names, (std::vector<std::string>{"_", "common", "Top", "Inner"}));
  EXPECT_EQ(exported, (std::vector<bool>{false, false, true, true}));

  constexpr auto fields = refl::Fields<sample::common>();
  static_assert(std::get<0>(fields).name == "Address");
  EXPECT_EQ(refl::Tag(std::get<0>(fields).tags.def), std::optional<std::string_view>(""));
  EXPECT_EQ(refl::Tag(std::get<1>(fields).tags.def), std::nullopt);
  EXPECT_EQ(refl::Tag(std::get<1>(fields).tags.flag), std::optional<std::string_view>("-w,--watch"));
}

TEST(Refl, AccessThroughDescriptors) {
  sample::outer o;
  // The generic lambda runs once per field, and if constexpr on the kind compiles each branch only
  // for descriptors whose get returns the matching type.
  refl::ForEachField<sample::outer>([&](const auto& f) {
    using F = std::decay_t<decltype(f)>;
    if constexpr (F::kind == refl::FieldKind::kEmbedBase) {
      F::get(o).Address = "x";
    } else if constexpr (F::kind == refl::FieldKind::kField) {
      F::get(o) = 7;
    } else if constexpr (F::kind == refl::FieldKind::kEmbedMember) {
      // In is a unique_ptr, so the member counts as a pointer embedding whose record is the
      // pointee.
      static_assert(F::pointer);
      static_assert(std::is_same_v<typename F::record, sample::Inner>);
    }
  });
  EXPECT_EQ(o.Address, "x");
  EXPECT_EQ(o.Top, 7);
}

TEST(Refl, TypeTexts) {
  EXPECT_EQ(refl::TypeTextOf<sample::outer>(), "sample.outer");
  EXPECT_EQ(refl::TypeTextOf<std::vector<std::string>>(), "[]string");
  EXPECT_EQ((refl::TypeTextOf<std::map<std::string, sample::Inner>>()), "map[string]sample.Inner");
  EXPECT_EQ(refl::TypeTextOf<base::Int>(), "int");
  EXPECT_EQ(refl::TypeTextOf<std::int64_t>(), "int64");
  EXPECT_EQ(refl::TypeTextOf<std::uint8_t>(), "uint8");
  EXPECT_EQ((refl::TypeTextOf<std::array<double, 3>>()), "[3]float64");
  EXPECT_EQ(refl::TypeTextOf<std::unique_ptr<sample::Inner>>(), "*sample.Inner");
  EXPECT_EQ(refl::TypeTextOf<std::chrono::nanoseconds>(), "duration");
}

}  // namespace
