#pragma once

#include "platform/voice/voice.h"

#include <string>

namespace tixing {

// Function::speak's body, with the voice it speaks through: the loaded module's in the program,
// the module's entries linked in for the speech tests.
void speakWith(const platform::voice::Voice& voice, const std::string& text);

}  // namespace tixing
