// The gzip codec on arbitrary bytes (see codec_fuzz.h).
#include "felsward/encoding/gzip/gzip.h"
#include "fuzz/codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcodec::Run(felsward::encoding::gzip::Encoding(), data, size);
  return 0;
}
