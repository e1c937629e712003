// Unmarshal into the any value on arbitrary bytes: no crash; it accepts what the
// tokenizer accepts (but for numbers beyond the float range and nesting limits), and
// what it decoded encodes and decodes back to the same value. The stream decoder reads
// the same bytes without a crash. The bytes as a string, and a large map of their
// pieces, encode (with and without HTML escaping) to texts that decode back to them,
// with each byte that is no valid UTF-8 as U+FFFD.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "base/io.h"
#include "encoding/json/json.h"

using namespace encoding::json;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The input as a JSON string, and its pieces as the values of a map with one member per
// input byte (walked breadth first from 1024 members on).
void CheckStringEncoding(std::string_view in) {
  std::string coerced;
  internal::AppendCoercedUTF8(coerced, in.data(), in.size());
  std::string plain;
  Check(Append(&plain, std::string(in), 0).ok());
  auto [html, err] = Marshal(std::string(in));
  Check(err.ok());
  Check(html.find_first_of("<>&") == std::string::npos);
  for (const std::string& text : {plain, html}) {
    std::string back;
    Check(Unmarshal(text, &back).ok());
    Check(back == coerced);
  }
  std::map<std::string, std::string> pieces, want;
  for (std::size_t i = 0; i < in.size() && i < 4096; ++i) {
    std::string key = std::to_string(i % 7) + "/" + std::to_string(i);
    pieces[key] = std::string(in.substr(i, i % 41));
    want[key].clear();
    internal::AppendCoercedUTF8(want[key], pieces[key].data(), pieces[key].size());
  }
  for (std::uint32_t flags : {0u, std::uint32_t{AppendEscapeHTML}}) {
    std::string text;
    Check(Append(&text, pieces, flags).ok());
    std::map<std::string, std::string> back;
    Check(Unmarshal(text, &back).ok());
    Check(back == want);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Value v;
  base::Error err = Unmarshal(in, &v);
  bool valid = Valid(in);
  if (!err) {
    Check(valid);
    auto [text, merr] = Marshal(v);
    Check(merr.ok());
    Value back;
    Check(Unmarshal(text, &back).ok());
    Check(back == v);
    Check(Marshal(back).value == text);
  } else {
    // A valid text fails only for a number out of range or nesting beyond the limit.
    if (valid) Check(base::As<UnmarshalTypeError>(err) || err.Text().find("exceeded max depth") != std::string::npos);
  }
  Value n;
  if (Parse(in, &n, ParseNumbersAsNumber).err.ok()) Check(Marshal(n).err.ok());

  CheckStringEncoding(in);

  base::StringReader r(in);
  Decoder dec(&r);
  for (int i = 0; i < 64; ++i) {
    Value x;
    if (dec.Decode(&x)) break;
  }
  return 0;
}
