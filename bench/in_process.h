#pragma once

#include <cstdio>

#include "platform/tasks.h"
#include "platform/window/x11/x_connection.h"
#include "tests/support/speech_off.h"
#include "tests/support/x_probe.h"

namespace tixing::bench {

// For a benchmark that runs the program's own classes in its process: the set-up app/main.cpp does
// before any thread starts, with speech kept off the network.
inline void setUpLikeTheProgram() {
    testing::keepSpeechOffTheNetwork();
    platform::window::initWindowSystem();
}

// Ends every task the benchmark started (the panel, notices, reminders that wait half a day) with
// a stop, as when the program is told to end; false, with a line saying so, if some still run.
inline bool stopEveryTask(const char* benchmark) {
    platform::requestStop();
    if (testing::waitUntil([] { return platform::liveTasks() == 0; }, std::chrono::seconds(10))) return true;
    std::fprintf(stderr, "%s: tasks still running at the end\n", benchmark);
    return false;
}

}  // namespace tixing::bench
