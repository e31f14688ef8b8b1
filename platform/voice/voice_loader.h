#pragma once

#include "platform/voice/voice_module.h"

// Loads tixing_voice on first use, once for the whole process, whichever thread asks first; the
// others wait for it. Looked for beside the program (a build tree), then where cmake --install puts
// it relative to the program, never on a search path. It stays loaded until the process ends.
namespace tixing::platform::voice {

// The module's entries, started. Throws std::runtime_error when it cannot be found, is not the one
// this program was built with, cannot be loaded or cannot start; the next call tries again. The
// first failure in a run prints one line on stderr saying why, as nothing will be heard.
const Entries& voiceModule();

}  // namespace tixing::platform::voice
