// Unmarshal into the any value on arbitrary bytes: no crash; it accepts what the
// tokenizer accepts (but for numbers beyond the float range and nesting limits), and
// what it decoded encodes and decodes back to the same value. The stream decoder reads
// the same bytes without a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/io.h"
#include "encoding/json/json.h"

using namespace encoding::json;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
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

  base::StringReader r(in);
  Decoder dec(&r);
  for (int i = 0; i < 64; ++i) {
    Value x;
    if (dec.Decode(&x)) break;
  }
  return 0;
}
