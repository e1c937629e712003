// Base64 decoding on arbitrary text: the AVX2 kernels and the scalar codec give the
// same bytes and the same error, and what decodes re-encodes to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simd/base64/base64.h"
#include "simd/cpu/cpu.h"

using namespace simd::base64;

namespace {

struct Pair {
  Encoding vec, sca;
};

std::vector<Pair> Make() {
  std::vector<Pair> out;
  for (auto alphabet : {kStdAlphabet, kURLAlphabet, kCommaAlphabet}) {
    Encoding v = NewEncoding(alphabet);
    Encoding s = [&] {
      simd::cpu::ScopedFeatures none(0, 0, 0);
      return NewEncoding(alphabet);
    }();
    out.push_back({v, s});
    out.push_back({v.WithoutPadding(), s.WithoutPadding()});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Pair> encodings = Make();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const Pair& p : encodings) {
    auto [a, errA] = p.vec.DecodeString(text);
    auto [b, errB] = p.sca.DecodeString(text);
    if (a != b || errA.Text() != errB.Text()) std::abort();
    if (errA.ok() && text.find_first_of("\r\n") == std::string_view::npos) {
      // Non-canonical trailing bits decode too, so compare after one more round trip.
      std::string again = p.vec.EncodeToString(a);
      auto [c, errC] = p.vec.DecodeString(again);
      if (!errC.ok() || c != a || again != p.sca.EncodeToString(a)) std::abort();
    }
  }
  // Encoding the raw input through both paths.
  std::span<const std::uint8_t> bytes(data, size);
  if (encodings[0].vec.EncodeToString(bytes) != encodings[0].sca.EncodeToString(bytes)) std::abort();
  return 0;
}
