// The S2 block decoder on arbitrary bytes, into a buffer of exactly the length the block
// announces (which the sanitizer watches): it decodes or fails, never touching memory
// outside. Then the bytes themselves go through the block encoder at each level and
// must decode back unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "felsward/encoding/s2/block.h"

namespace s2 = felsward::encoding::s2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto [h, err] = s2::ReadBlockHeader(in); !err && h.decodedLen <= (std::size_t{1} << 20)) {
    std::unique_ptr<char[]> out(new char[h.decodedLen]);
    base::Ignore(s2::DecodeBlock(in, out.get(), h.decodedLen));  // only faults matter here
  }
  for (s2::Level level : {s2::Level::kDefault, s2::Level::kBetter, s2::Level::kBest}) {
    std::string block(s2::MaxEncodedLen(size), '\0');
    block.resize(s2::EncodeBlock(block.data(), in, level));
    std::string back(size, '\0');
    if (s2::DecodeBlock(block, back.data(), size) || back != in) std::abort();
  }
  return 0;
}
