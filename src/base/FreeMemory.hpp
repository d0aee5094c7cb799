#pragma once
// Gives memory the allocator holds free back to the system. glibc keeps what a program frees in its
// arenas (one per thread that allocated), so the pages of a finished burst, such as a played video's
// decoder and cache, stay resident until something trims them. Any thread; it locks each arena in
// turn, so call it off the user interface's thread.

namespace pellora::base {

void returnFreeMemory();

// Runs `returnFreeMemory` on a short-lived thread of its own and returns at once.
void returnFreeMemoryInBackground();

}  // namespace pellora::base
