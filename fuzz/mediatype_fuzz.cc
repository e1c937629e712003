// ParseMediaType on any text: no crash, and a type it accepts is lower case with one
// "/" at most, made of token bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/ascii.h"
#include "base/http/mediatype.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto [mt, err] = base::http::ParseMediaType(in);
  if (!err || err.Is(base::http::ErrInvalidMediaParameter())) {
    int slashes = 0;
    for (char c : mt.Type) {
      if (c == '/') slashes++;
      if (base::ascii::IsUpper(c) || static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
        std::abort();
    }
    if (slashes > 1 || mt.Type.empty()) std::abort();
  }
  if (err && !err.Is(base::http::ErrInvalidMediaParameter()) && (!mt.Type.empty() || !mt.Params.empty())) std::abort();
  return 0;
}
