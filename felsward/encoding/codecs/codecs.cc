/*
 * Registers the library's six codecs in one start-up step after base::Init; however often Init is
 * called, the registrations run only once.
 */
#include "felsward/encoding/codecs/codecs.h"

#include "base/startup.h"
#include "felsward/encoding/gzip/gzip.h"
#include "felsward/encoding/lz4/lz4.h"
#include "felsward/encoding/plain/plain.h"
#include "felsward/encoding/s2/s2.h"
#include "felsward/encoding/snappy/snappy.h"
#include "felsward/encoding/zstd/zstd.h"

namespace felsward::encoding::codecs {

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    plain::Init();
    gzip::Init();
    snappy::Init();
    zstd::Init();
    s2::Init();
    lz4::Init();
  });
}

}  // namespace felsward::encoding::codecs
