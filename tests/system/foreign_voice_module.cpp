// A module that is not the program's own, as one left by an older install might lie beside a copy of
// the program: its code runs as soon as it is loaded, and here that ends the process, so a program
// that loads it does not live on to pass.
#include <unistd.h>

namespace {

[[gnu::constructor]] void endTheProcessThatLoadsThis() { _exit(70); }

}  // namespace

extern "C" [[gnu::visibility("default")]] const void* tixing_voice_module() noexcept { return nullptr; }
