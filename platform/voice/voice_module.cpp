// tixing_voice: the module itself, whose one exported symbol hands the program its entries.
#include "platform/voice/voice_entries.h"

extern "C" [[gnu::visibility("default")]] const tixing::platform::voice::Entries* tixing_voice_module() {
    return &tixing::platform::voice::voiceEntries();
}
