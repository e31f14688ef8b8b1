#include "platform/freed_memory.h"

#include <malloc.h>

#include <mutex>

namespace tixing::platform {

void returnFreedMemory() {
    // glibc sets up its main heap at the first trim when nothing else has used it, as when a
    // sanitizer supplies malloc, and marks it ready before it is: a second trim meeting the first
    // walks lists not yet made and faults. One at a time; they take each heap's lock in turn anyway.
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);
    malloc_trim(0);
}

}  // namespace tixing::platform
