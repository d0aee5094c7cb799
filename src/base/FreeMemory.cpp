#include "base/FreeMemory.hpp"

#include <malloc.h>

#include "base/NamedThread.hpp"

namespace pellora::base {

void returnFreeMemory() { ::malloc_trim(0); }

// Called before any other thread exists.
void mapLargeBlocksApart() { ::mallopt(M_MMAP_THRESHOLD, 256 * 1024); }  // NOLINT(concurrency-mt-unsafe)

void shareFewArenas() { ::mallopt(M_ARENA_MAX, 4); }  // NOLINT(concurrency-mt-unsafe)

void returnFreeMemoryInBackground() {
    startNamedThread("pellora.trim", [] { returnFreeMemory(); }).detach();
}

}  // namespace pellora::base
