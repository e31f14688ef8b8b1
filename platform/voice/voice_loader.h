#pragma once

#include "platform/voice/voice_module.h"

// Loads tixing_voice on first use, once for the whole process, whichever thread asks first; the
// others wait for it. Looked for beside the program (a build tree), then where cmake --install puts
// it relative to the program, never on a search path. It stays loaded until the process ends.
namespace tixing::platform::voice {

// The module's entries, started. Throws std::runtime_error when it cannot be found, loaded, is of
// another build, or cannot start; the next call tries again.
const VoiceModuleEntries& voiceModule();

}  // namespace tixing::platform::voice
