#pragma once

// Memory a thread freed stays in the allocator's heaps for that thread, with the process, though
// nothing uses it again: a burst of threads would leave tens of MiB behind. This gives it back to
// the system. Any thread may call it at any time; calls that meet are taken in turn.
namespace tixing::platform {

void returnFreedMemory();

}  // namespace tixing::platform
