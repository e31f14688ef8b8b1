#pragma once

namespace tixing::platform::voice {

// The SHA-256 digest of the voice module this program was built with, in lower-case hexadecimal:
// the only module it loads. Recorded from the module's file when the program is linked.
extern const char builtVoiceModuleDigest[];

}  // namespace tixing::platform::voice
