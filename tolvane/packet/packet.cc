/*
 * Runs the package's start-up and hands out its error values and its error-class family. Each one
 * is built once in a function-local static on first use and then returned by reference.
 */
#include "tolvane/packet/packet.h"

#include "base/startup.h"
#include "tolvane/packet/protobuf/packet.pb.h"

namespace tolvane::packet {

// The limb constants of the decimal conversion are compile-time values (base10.h).
void Init() {
  // The base, errors and protobuf start-ups run in that order inside BASE_STARTUP_ONCE.
  BASE_STARTUP_ONCE({
    base::Init();
    errors::Init();
    protobuf::Init();
  });
}

const base::Error& ErrRangeTooShort() {
  static const base::Error e = base::New("byte slice is too short to contain a packet range");
  return e;
}
const base::Error& ErrRangeTooLong() {
  static const base::Error e = base::New("byte slice is too long to contain a packet range");
  return e;
}
const base::Error& ErrIDTooLong() {
  static const base::Error e = base::New("byte slice is too long to contain a packet id");
  return e;
}
const errors::Family& Classes() {
  static const errors::Family classes = errors::NewFamily("packet");
  return classes;
}

}  // namespace tolvane::packet
