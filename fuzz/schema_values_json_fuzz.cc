// The JSON forms of the schema value types U128 and String: decoding never crashes, a
// failure leaves the value as it was, and whatever is accepted encodes to JSON that
// decodes to the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tolvane/internal/pbtypes/u128.h"
#include "tolvane/internal/strcache/cache.h"

using tolvane::internal::pbtypes::U128;
using tolvane::internal::strcache::String;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  U128 u;
  u.bytes[3] = 0x5a;
  const U128 before = u;
  if (!u.UnmarshalJSON(in)) {
    std::string out;
    if (u.MarshalJSON(&out)) std::abort();
    U128 again;
    if (again.UnmarshalJSON(out) || again != u) std::abort();
  } else if (u != before) {
    std::abort();
  }

  String s("unchanged");
  if (!s.UnmarshalJSON(in)) {
    std::string out;
    if (s.MarshalJSON(&out)) std::abort();
    // Invalid UTF-8 is written as U+FFFD, so the text read back is the first one that
    // must survive a second round unchanged.
    String once, twice;
    std::string out2;
    if (once.UnmarshalJSON(out) || once.MarshalJSON(&out2) || twice.UnmarshalJSON(out2) || twice != once) std::abort();
  } else if (s != "unchanged") {
    std::abort();
  }
  return 0;
}
