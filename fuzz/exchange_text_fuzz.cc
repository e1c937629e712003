// The exchange records' text scanners on any input: no crash, and a scanned record
// prints into text that scans back to the same header fields and body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/io.h"
#include "tracing/span.h"

namespace {
template <class Record>
void RoundTrip(std::string_view in) {
  base::StringReader r(in);
  Record rec;
  if (rec.Scan(r)) std::abort();  // a string reader never fails
  std::string text;
  rec.Format(&text);
  Record back;
  base::StringReader r2(text);
  if (back.Scan(r2)) std::abort();
  if (back.Body != rec.Body || back.Header.size() != rec.Header.size()) std::abort();
  for (std::size_t i = 0; i < rec.Header.size(); i++) {
    if (back.Header[i].Name != rec.Header[i].Name || back.Header[i].Value != rec.Header[i].Value) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  RoundTrip<tracing::Request>(in);
  RoundTrip<tracing::Response>(in);
  base::StringReader r(in);
  tracing::Error e;
  if (e.Scan(r)) std::abort();
  std::string text;
  e.Format(&text);
  return 0;
}
