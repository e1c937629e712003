// Start-up of the tracing library: its error values, 16 bytes of secure randomness read
// into three process-wide values, and the registration of the span records. Each
// program's main calls Init() (through the packages that use tracing).
//
// Init sets the process-wide values once; afterwards they are only read, from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <sys/types.h>

#include "base/error.h"

namespace tracing {

// Starts the library: the values it returns, the start-up random and the registrations
// of tracing.proto's records (defined in tracing.pb.cc); once, however often it is called.
void Init();

// "frame exceeds the size limit"; no operation of the library returns it.
const base::Error& ErrFrameTooLarge();

// The three values written once at start-up: bytes 0-7 and 8-15 of the random read as
// unsigned big-endian numbers, and the complement of the first.
const std::array<std::uint64_t, 3>& StartupRandom();

// A source of secure random bytes with the calling convention of getrandom(2).
using RandomSource = ssize_t (*)(void* buf, std::size_t len, unsigned flags);

// Fills out from source, reading until every byte has arrived (a call interrupted by a
// signal is repeated); a failing source, or one that gives nothing, is an error.
base::Error ReadRandom(std::span<std::uint8_t> out, RandomSource source);

namespace detail {
// The random part of the start-up with the given source: a failing source stops the
// process (message on standard error, exit status 2).
void StartRandom(RandomSource source);
// What the library's start-up does before the registrations of its records: its values
// and the start-up random.
void StartPackage();
}  // namespace detail

}  // namespace tracing
