// The heap of a program that runs one command and ends.
//
//   int main() {
//     base::PrepareHeapForOneRun();
//     ...
//   }
#pragma once

#include <cstddef>

namespace base {

// Room the heap grows by at once.
inline constexpr std::size_t kHeapRoom = std::size_t{32} << 20;

// Sets the allocator up for a program that builds large values once and then ends:
//   - freed memory (a reply's text once it is decoded, a buffer as it grows) stays in
//     the heap for reuse instead of going back to the system and being faulted in
//     afresh, and large blocks come from the heap instead of mappings of their own;
//   - the heap grows by `room` now, and the part of that room from the next huge-page
//     boundary on is advised to be backed by huge pages where the system does that on
//     request. Decoded replies (tree nodes, strings) then fault in once per huge page
//     rather than once per page, which is most of what building them costs on a virtual
//     machine. A small program never reaches the boundary and stays as small as before.
// Call it first in main, before other threads start. Where the heap cannot grow
// (its room taken), only the first part applies.
void PrepareHeapForOneRun(std::size_t room = kHeapRoom);

}  // namespace base
