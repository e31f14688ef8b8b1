// What the shared libraries' constructors allocate while an executable is loaded is theirs for the
// life of the process, and LeakSanitizer is told to ignore it, though it keeps watching everything
// allocated from then on.
//
// GLib's constructor allocates the first block of its table of quarks. When the table outgrows it,
// GLib copies it to a larger block and drops the first without freeing it, on purpose (lookups take
// no lock and may still be reading it), so the block is reported as a direct leak. GStreamer makes
// that many quarks once enough of its plugins are installed. The report cannot be suppressed by its
// stack: GLib has no frame pointers, so the stack that the fast unwinder records ends at g_malloc,
// just as that of a leak of our own through g_strdup does. The slow unwinder sees the constructor,
// but it makes every allocation of a process that plays audio cost several times more.
#include <sanitizer/lsan_interface.h>

namespace {

void ignoreAllocationsWhileLoading() { __lsan_disable(); }

// The executable's own constructors run once every library it was linked with has been initialised;
// this one, at the first priority there is, before any other of ours.
__attribute__((constructor(101))) void watchAllocationsAgain() { __lsan_enable(); }

// The executable's preinit functions run before any library it was linked with is initialised.
__attribute__((section(".preinit_array"), used)) void (*const ignoreLoadTimeAllocations)() =
    ignoreAllocationsWhileLoading;

}  // namespace
