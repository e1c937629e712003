// The human count, rate and duration parsers on any text: no crash, no undefined
// behaviour, and every text form of what they accept can be produced.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/human/count.h"
#include "cli/human/duration.h"
#include "cli/human/rate.h"

namespace human = cli::human;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const human::Verb verbs[] = {{}, {.verb = 's'}, {.verb = 'd'}, {.sharp = true}, {.plus = true}, {.precision = 2}};

  if (auto [c, err] = human::ParseCount(in); !err) {
    for (const auto& v : verbs) (void)c.Format(v);
  }
  if (auto [r, err] = human::ParseRate(in); !err) {
    for (auto period : {human::Second, human::Minute, human::Nanosecond, human::Week}) (void)r.Text(period);
    for (const auto& v : verbs) (void)r.Format(v);
  }
  // Months and years step over the calendar from a fixed moment, in and out of a leap year.
  for (const base::Time& now :
       {base::Time::Date(2023, 3, 31, 12, 0, 0, 0), base::Time::Date(2024, 2, 29, 12, 0, 0, 0)}) {
    if (auto [d, err] = human::ParseDurationUntil(in, now); !err) {
      (void)d.Text(now);
      for (const auto& v : verbs) (void)d.Format(v, now);
    }
  }
  return 0;
}
