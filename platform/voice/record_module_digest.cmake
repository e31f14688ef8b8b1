# cmake -DMODULE=<module file> -DOUTPUT=<source> -P record_module_digest.cmake: writes the source that
# gives the program the digest of the voice module it was built with. The source is rewritten only
# when the digest changes, so that a module linked again to the same bytes re-links nothing.
file(SHA256 "${MODULE}" digest)
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT [[
// Written at build time from the voice module's file (platform/voice/record_module_digest.cmake).
#include "platform/voice/voice_module_digest.h"

namespace tixing::platform::voice {

const char builtVoiceModuleDigest[] = "@digest@";

}  // namespace tixing::platform::voice
]] @ONLY)
