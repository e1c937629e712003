/*
 * Holds the library's error value and the start-up randomness. detail::StartPackage runs the
 * start-up steps in order, ending with StartRandom, which fills startupRandom; StartupRandom calls
 * Init before returning it.
 */
#include "tracing/tracing.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "base/coding.h"
#include "base/log.h"
#include "encoding/iso8601/iso8601.h"
#include "tracing/time.h"
#include "tracing/tracing.pb.h"

namespace tracing {
namespace {

std::array<std::uint64_t, 3> startupRandom;

ssize_t SystemRandom(void* buf, std::size_t len, unsigned flags) { return getrandom(buf, len, flags); }

}  // namespace

const base::Error& ErrFrameTooLarge() {
  // The function-local static is built once, on first call.
  static const base::Error e = base::New("frame exceeds the size limit");
  return e;
}

const std::array<std::uint64_t, 3>& StartupRandom() {
  Init();
  return startupRandom;
}

base::Error ReadRandom(std::span<std::uint8_t> out, RandomSource source) {
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = source(out.data() + got, out.size() - got, 0);
    // An interrupted call is retried without advancing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Errorf("reading secure random bytes: getrandom: {}", std::strerror(errno));
    // Without this check a source returning zero would loop forever, since got would never grow.
    if (n == 0) return base::New("reading secure random bytes: getrandom gave no bytes");
    got += static_cast<std::size_t>(n);
  }
  return {};
}

namespace detail {
void StartRandom(RandomSource source) {
  std::array<std::uint8_t, 16> b;
  // The process cannot start without these values.
  if (base::Error err = ReadRandom(b, source)) base::Fatal(err.Text());
  startupRandom[0] = base::coding::LoadBigEndian64(b.data());
  startupRandom[1] = base::coding::LoadBigEndian64(b.data() + 8);
  // This is the complement of the first value, not fresh random bytes.
  startupRandom[2] = ~startupRandom[0];
}

void StartPackage() {
  encoding::iso8601::Init();
  ErrFrameTooLarge();
  ErrInvalidJSONTimestamp();
  Package::MakeValues();
  StartRandom(SystemRandom);
}
}  // namespace detail

}  // namespace tracing
