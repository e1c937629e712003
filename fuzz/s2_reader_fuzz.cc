// The S2 codec on arbitrary bytes (see codec_fuzz.h).
#include "felsward/encoding/s2/s2.h"
#include "fuzz/codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcodec::Run(felsward::encoding::s2::Encoding(), data, size);
  return 0;
}
