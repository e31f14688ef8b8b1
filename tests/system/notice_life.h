#pragma once

#include <string>
#include <vector>

#include "tests/support/x_probe.h"

namespace tixing::testing {

struct Title {
    std::string text;
    double at;  // seconds since the notice was first seen
};

// One notice from its first sighting until it is gone: each title as it changed, and whether it had
// its frame and stayed on top within its first second.
struct NoticeLife {
    std::vector<Title> titles;
    double goneAt = -1;
    bool framedWithinFirstSecond = false;
    bool aboveWithinFirstSecond = false;
};

// Watches the notice until it is gone or limitSeconds have passed.
NoticeLife follow(XProbe& probe, Window notice, double limitSeconds);

// Expects the countdown of a notice shown for this many seconds: its title says seconds - 1 down to
// 0 seconds left, one title a second from the start, and the window is gone a second after the last.
void expectCountdown(const NoticeLife& life, int seconds);

}  // namespace tixing::testing
