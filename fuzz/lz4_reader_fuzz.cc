// The lz4 codec on arbitrary bytes (see codec_fuzz.h).
#include "felsward/encoding/lz4/lz4.h"
#include "fuzz/codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcodec::Run(felsward::encoding::lz4::Encoding(), data, size);
  return 0;
}
