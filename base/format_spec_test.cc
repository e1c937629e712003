#include "base/format_spec.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace base {
namespace {

constexpr SpecForm kAnyVerb{.flags = "#+"};
constexpr SpecForm kSomeVerbs{.flags = "#", .repeat = false, .verbs = "vsx", .invalid = "not for this type"};
constexpr SpecForm kNoVerb{.flags = "#", .repeat = false, .verbs = "", .invalid = "no verb here"};
constexpr SpecForm kFull{
    .align = true, .flags = PrintfVerb::kFlags, .size = true, .invalid = "bad spec", .dynamic = "no dynamic size"};

// What the parser made of a spec: the error it threw, or where it stopped and the verb
// with its flags, width and precision, written out.
std::string Parsed(const SpecForm& form, std::string_view spec) {
  PrintfVerb v;
  try {
    auto end = ParseSpec(spec.begin(), spec.end(), form, v);
    std::string out = "rest=" + std::string(end, spec.end()) + " verb=";
    out += v.Letter();
    for (char f : PrintfVerb::kFlags) {
      if (v.Flag(f)) out += f == ' ' ? std::string(" space") : std::string(" ") + f;
    }
    if (v.width >= 0) out += " width=" + std::to_string(v.width);
    if (v.precision >= 0) out += " precision=" + std::to_string(v.precision);
    return out;
  } catch (const fmt::format_error& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(ParseSpec, EachFormTakesItsOwnParts) {
  const struct {
    const SpecForm* form;
    std::string_view spec, want;
  } cases[] = {
      // Flags in any number and order, then any one character as the verb; what follows
      // is left for fmt to report.
      {&kAnyVerb, "}", "rest=} verb=v"},
      {&kAnyVerb, "", "rest= verb=v"},
      {&kAnyVerb, "x}", "rest=} verb=x"},
      {&kAnyVerb, "#+#v}", "rest=} verb=v + #"},
      {&kAnyVerb, "+q}", "rest=} verb=q +"},
      {&kAnyVerb, "xy}", "rest=y} verb=x"},
      {&kAnyVerb, "-v}", "rest=v} verb=-"},
      {&kAnyVerb, "{}", "rest=} verb={"},
      {&kAnyVerb, "5}", "rest=} verb=5"},
      // One '#' at most, a verb of the list or none, and nothing after them.
      {&kSomeVerbs, "}", "rest=} verb=v"},
      {&kSomeVerbs, "#}", "rest=} verb=v #"},
      {&kSomeVerbs, "#s}", "rest=} verb=s #"},
      {&kSomeVerbs, "x", "rest= verb=x"},
      {&kSomeVerbs, "##}", "error: not for this type"},
      {&kSomeVerbs, "d}", "error: not for this type"},
      {&kSomeVerbs, "+v}", "error: not for this type"},
      {&kSomeVerbs, "vx}", "error: not for this type"},
      {&kNoVerb, "#}", "rest=} verb=v #"},
      {&kNoVerb, "v}", "error: no verb here"},
      {&kNoVerb, "##}", "error: no verb here"},
      // Fill and alignment, every printf flag, width and precision, then any verb.
      {&kFull, "}", "rest=} verb=v"},
      {&kFull, "*^+08.3e}", "rest=} verb=e + 0 width=8 precision=3"},
      {&kFull, "<- #12}", "rest=} verb=v - # space width=12"},
      {&kFull, "{<5}", "error: no dynamic size"},
      {&kFull, ">>}", "rest=} verb=v"},
      {&kFull, ".}", "rest=} verb=v precision=0"},
      {&kFull, "99999999}", "rest=} verb=v width=9999999"},
      {&kFull, "++#d}", "rest=} verb=d + #"},
      {&kFull, "dd}", "error: bad spec"},
      {&kFull, "5{}", "error: no dynamic size"},
      {&kFull, ".{}}", "error: no dynamic size"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(*c.form, c.spec), c.want) << c.spec;
}

// A formatter's parse runs at compile time for a literal format string, and reads the
// same spec through fmt's parse context at run time.
struct Spec {
  PrintfVerb verb;
};

}  // namespace
}  // namespace base

template <>
struct fmt::formatter<base::Spec> {
  base::PrintfVerb verb;
  constexpr auto parse(fmt::format_parse_context& ctx) { return base::ParseSpec(ctx, base::kFull, verb); }
  auto format(const base::Spec&, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{}{}.{}", verb.Letter(), verb.width, verb.precision);
  }
};

namespace base {
namespace {

TEST(ParseSpec, InFormatStrings) {
  EXPECT_EQ(fmt::format("{:>7.2f} {}", Spec{}, Spec{}), "f7.2 v-1.-1");
  EXPECT_EQ(fmt::format(fmt::runtime("{:x}|{:#}"), Spec{}, Spec{}), "x-1.-1|v-1.-1");
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:xx}"), Spec{}), fmt::format_error);
}

}  // namespace
}  // namespace base
