#pragma once

#include "bench/speech_off.h"
#include "platform/window/x_connection.h"

namespace tixing::bench {

// For a benchmark that runs the program's own classes in its process: the set-up app/main.cpp does
// before any thread starts, with speech kept off the network.
inline void setUpLikeTheProgram() {
    keepSpeechOffTheNetwork();
    platform::window::initWindowSystem();
}

}  // namespace tixing::bench
