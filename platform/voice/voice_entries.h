#pragma once

#include "platform/voice/voice_module.h"

// The module's side of the boundary: its entries, made of the speech client (libcurl), the local
// voice (espeak-ng) and the player (GStreamer). The module exports them; the speech tests link them
// in and speak through them as the program does through the loaded module.
namespace tixing::platform::voice {

const Entries& voiceEntries();

}  // namespace tixing::platform::voice
