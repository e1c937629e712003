#include "felsward/encoding/codecs/codecs.h"

#include "base/startup.h"
#include "felsward/encoding/gzip/gzip.h"
#include "felsward/encoding/lz4/lz4.h"
#include "felsward/encoding/plain/plain.h"
#include "felsward/encoding/zstd/zstd.h"

namespace felsward::encoding::codecs {

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    plain::Init();
    gzip::Init();
    // snappy::Init();  (code 2: added with felsward/encoding/snappy)
    zstd::Init();
    // s2::Init();      (code 4: added with felsward/encoding/s2)
    lz4::Init();
  });
}

}  // namespace felsward::encoding::codecs
