#include "tolvane/packet/packet.h"

#include "base/startup.h"
#include "tolvane/packet/protobuf/init.h"

namespace tolvane::packet {
namespace {
base::Error errRangeTooShort;
base::Error errRangeTooLong;
base::Error errIDTooLong;
errors::Family classes;
}  // namespace

// The limb constants of the decimal conversion are compile-time values (base10.h).
void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    errors::Init();
    protobuf::Init();
    errRangeTooShort = base::New("byte slice is too short to contain a packet range");
    errRangeTooLong = base::New("byte slice is too long to contain a packet range");
    errIDTooLong = base::New("byte slice is too long to contain a packet id");
    classes = errors::NewFamily("packet");
  });
}

const base::Error& ErrRangeTooShort() {
  Init();
  return errRangeTooShort;
}
const base::Error& ErrRangeTooLong() {
  Init();
  return errRangeTooLong;
}
const base::Error& ErrIDTooLong() {
  Init();
  return errIDTooLong;
}
const errors::Family& Classes() {
  Init();
  return classes;
}

}  // namespace tolvane::packet
