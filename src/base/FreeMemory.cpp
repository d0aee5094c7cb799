#include "base/FreeMemory.hpp"

#include <malloc.h>

#include "base/NamedThread.hpp"

namespace pellora::base {

void returnFreeMemory() { ::malloc_trim(0); }

void returnFreeMemoryInBackground() {
    startNamedThread("pellora.trim", [] { returnFreeMemory(); }).detach();
}

}  // namespace pellora::base
