// The heap of a program that runs one command and ends (and of the fake service, which
// serves the same large replies over and over).
//
//   int main() {
//     base::KeepFreedMemory();  // first in main
//     ...
//   }
//   base::GrowHeapInHugePages();  // before a command builds large trees of small blocks
#pragma once

#include <cstddef>

namespace base {

// Room the heap grows by at once.
inline constexpr std::size_t kHeapRoom = std::size_t{32} << 20;

// Freed memory (a reply's text once it is decoded, a buffer as it grows) stays in the
// heap for reuse instead of going back to the system and being faulted in afresh, and
// large blocks come from the heap rather than from mappings of their own. Call it first
// in main, before other threads start.
void KeepFreedMemory();

// Grows the heap by `room` now (after KeepFreedMemory, which it applies, so that no free
// gives the room back); the part of the room from the next huge-page boundary on is
// advised to be backed by huge pages where the system does that on request. The tree
// nodes and strings that a command then decodes fault in once per huge page rather than
// once per page, which is most of what building them costs on a virtual machine; the
// price is up to one huge page held beyond what is used. For commands that build large
// values of many small blocks. Only the first call grows the heap; where it cannot grow
// (its room taken), nothing more happens.
void GrowHeapInHugePages(std::size_t room = kHeapRoom);

}  // namespace base
