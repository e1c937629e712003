// The platform text parsers on any text: no crash, no undefined behaviour, and what one
// accepts reads back the same through its own text form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/duration.h"
#include "base/quote.h"
#include "base/strconv.h"
#include "base/tabwriter.h"
#include "base/time.h"
#include "base/url.h"
#include "base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  if (auto [d, err] = base::ParseDuration(in); !err) {
    auto [back, err2] = base::ParseDuration(base::FormatDuration(d));
    if (err2 || back != d) std::abort();
  }
  for (std::string_view layout :
       {base::kANSIC, base::kUnixDate, base::kRubyDate, base::kRFC822, base::kRFC822Z, base::kRFC850, base::kRFC1123,
        base::kRFC1123Z, base::kRFC3339, base::kRFC3339Nano, base::kKitchen, base::kStamp, base::kStampMilli,
        base::kStampMicro, base::kStampNano}) {
    auto [t, err] = base::ParseTime(layout, in);
    if (!err) (void)t.Format(layout);
  }
  if (auto [t, err] = base::ParseRFC3339(in); !err) {
    auto [back, err2] = base::ParseRFC3339(t.FormatRFC3339Nano());
    if (err2 || !back.Equal(t) || back.Offset() != t.Offset()) std::abort();
  }
  // Parsers below that have no round trip to check need only survive the input: their
  // results, errors included, are dropped.
  if (auto [u, err] = base::ParseURL(in); !err) base::Ignore(base::ParseURL(u.String()));
  base::Ignore(base::QueryUnescape(in));
  for (int bits : {8, 32, 64}) {
    base::Ignore(base::ParseInt(in, 0, bits));
    base::Ignore(base::ParseUint(in, 0, bits));
  }
  if (auto [f, err] = base::ParseFloat(in, 64); !err) {
    auto [back, err2] = base::ParseFloat(base::FormatFloat(f, 'g', -1, 64), 64);
    if (err2 || (back != f && f == f)) std::abort();
  }
  base::Ignore(base::ParseBool(in));
  std::string q = base::Quote(in);
  if (!base::utf8::Valid(q)) std::abort();
  base::StringWriter out;
  base::TabWriter tw(&out, 0, 4, 2, ' ', base::TabWriter::kDiscardEmptyColumns);
  tw.Write(in);
  tw.Flush();
  return 0;
}
