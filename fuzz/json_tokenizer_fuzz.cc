// The tokenizer on arbitrary bytes: no crash, the scan's own promises hold, and the
// value scan agrees with the byte-at-a-time scanner it replaced.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "encoding/json/internal/token.h"
#include "encoding/json/internal/token_reference_test.h"

using namespace encoding::json::internal;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SuffixOf(std::string_view rest, std::string_view in) {
  return rest.size() <= in.size() && rest.data() == in.data() + (in.size() - rest.size());
}

bool Same(const Token& a, const Token& b) {
  return a.err.Text() == b.err.Text() && a.kind == b.kind && a.value.data() == b.value.data() &&
         a.value.size() == b.value.size() && a.rest.data() == b.rest.data() && a.rest.size() == b.rest.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  decoder plain{0};
  decoder hinted{internalParseFlags(in)};

  Token a = plain.parseValue(in);
  Token b = hinted.parseValue(in);
  // The hints only skip work.
  Check(a.err.Text() == b.err.Text() && a.kind == b.kind && a.rest.size() == b.rest.size());
  Check(SuffixOf(a.rest, in));
  Check(Same(a, reference::ScanValue(in, plain.flags)) && Same(b, reference::ScanValue(in, hinted.flags)));
  if (a.err.ok()) {
    Check(a.value.size() + a.rest.size() == in.size() && a.kind != UndefinedKind);
    // A value scans the same on its own, and a strict prefix of a container or
    // string never scans as complete.
    Token again = plain.parseValue(a.value);
    Check(again.err.ok() && again.rest.empty() && again.kind == a.kind);
    if (ClassOf(a.kind) == ArrayClass || ClassOf(a.kind) == ObjectClass || ClassOf(a.kind) == StringClass) {
      Check(!plain.parseValue(a.value.substr(0, a.value.size() - 1)).err.ok());
    }
  } else {
    Check(a.kind == UndefinedKind);
  }

  // Strings: unquoting what scanned never fails, and plain strings are views.
  for (std::size_t i = 0; i < in.size() && i < 64; ++i) {
    if (in[i] != '"') continue;
    std::string_view s = in.substr(i);
    Token t = plain.parseString(s);
    Unquoted u = plain.parseStringUnquote(s, nullptr);
    Check(t.err.ok() == u.err.ok());
    if (t.err.ok()) Check(u.fresh == (t.kind == StringKind) && u.rest.size() == t.rest.size());
  }

  // Integer readers: a value comes with the rest after its digits.
  auto i = plain.parseInt(in, "int64");
  auto u = plain.parseUint(in, "uint64");
  Check(SuffixOf(i.rest, in) && SuffixOf(u.rest, in));
  if (i.err.ok() && u.err.ok()) Check(static_cast<std::uint64_t>(i.value) == u.value);

  std::string lower;
  base::unicode::AppendToLower(lower, in.substr(0, 256));
  Check(FindEscape(in.data(), in.size(), true) <= size);
  return 0;
}
