#pragma once

#include <X11/Xlib.h>

#include "tests/support/x_probe.h"

namespace tixing::bench {

// Closes a window as its title bar's close button would and waits until it has left the screen;
// false if it is still there after a few seconds.
inline bool closeAndWaitUntilGone(testing::XProbe& probe, Window window) {
    probe.closeByWindowManager(window);
    return testing::waitUntil([&] { return !probe.viewable(window); });
}

}  // namespace tixing::bench
