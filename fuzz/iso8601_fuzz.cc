// ISO 8601 parsing on arbitrary text: no crash, one of the known errors or a time, and
// the fast path agrees with the strict parser on the texts both read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "encoding/iso8601/iso8601.h"

using namespace encoding::iso8601;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto [t, err] = Parse(text);
  if (err) {
    const base::Error* known[] = {&ErrInvalidTimestamp(), &ErrMonthOutOfRange(),  &ErrDayOutOfRange(),
                                  &ErrHourOutOfRange(),   &ErrMinuteOutOfRange(), &ErrSecondOutOfRange()};
    bool found = false;
    for (const base::Error* k : known) found = found || err == *k;
    if (!found || !t.IsZero()) std::abort();
    return 0;
  }
  bool fast = size >= 20 && size <= 30 && text.back() == 'Z';
  bool standard = size >= 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
                  text[16] == ':';
  if (fast && standard) {
    auto [s, serr] = base::ParseRFC3339(text);
    if (serr.ok() && !s.Equal(t)) std::abort();
  }
  return 0;
}
