// The trace-context header parsers on any text: no crash, and what they accept formats
// into a value they read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tracing/tracecontext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  auto [tp, err] = tracing::ParseTraceparent(in);
  if (!err) {
    std::string text = tracing::FormatTraceparent(tp.flags, tp.traceID, tp.spanID);
    auto [back, berr] = tracing::ParseTraceparent(text);
    // The formatted text must be 55 characters long and parse back to the same trace ID, span ID
    // and flags; anything else aborts so the fuzzer records the input.
    if (text.size() != 55 || berr || back.traceID != tp.traceID || back.spanID != tp.spanID || back.flags != tp.flags) {
      std::abort();
    }
  }

  auto [tags, serr] = tracing::ParseTracestate(in);
  if (!serr) {
    std::string text = tracing::FormatTracestate(tags);
    auto [back, berr] = tracing::ParseTracestate(text);
    if (berr) std::abort();
    // Counts parsed tags whose names use only lowercase letters, digits, '_', '-', '*' and '/' (an
    // empty name counts); the reparsed list must hold exactly that many.
    std::size_t kept = 0;
    for (const auto& t : tags) {
      bool valid = true;
      for (char c : t.Name)
        valid = valid &&
                ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '*' || c == '/');
      kept += valid;
    }
    if (back.size() != kept) std::abort();
  }
  return 0;
}
