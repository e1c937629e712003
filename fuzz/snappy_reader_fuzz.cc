// The snappy codec on arbitrary bytes (see codec_fuzz.h).
#include "felsward/encoding/snappy/snappy.h"
#include "fuzz/codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcodec::Run(felsward::encoding::snappy::Encoding(), data, size);
  return 0;
}
