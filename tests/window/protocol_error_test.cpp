#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {
namespace {

std::mutex reportedLock;
std::vector<std::string> reported;

void collect(const std::string& line) {
    std::lock_guard lock(reportedLock);
    reported.push_back(line);
}

// Requests on a window that has just gone: the known races pass unreported, anything else is told.
TEST(ProtocolErrors, OnlyTheKnownHarmlessRacesGoUnreported) {
    ProtocolErrorReporter previous = reportProtocolErrorsTo(collect);
    {
        XConnection x;
        Display* display = x.display();
        ::Window gone = XCreateSimpleWindow(display, x.rootWindow(), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(display, gone);
        long value = 1;
        XChangeProperty(display, gone, XA_CARDINAL, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = gone;
        event.xclient.format = 32;
        XSendEvent(display, gone, False, NoEventMask, &event);
        XMapWindow(display, gone);  // never harmless: a window of our own we lost track of
        XSync(display, False);
    }
    reportProtocolErrorsTo(previous);
    std::lock_guard lock(reportedLock);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("X_MapWindow"), std::string::npos) << reported[0];
    EXPECT_NE(reported[0].find("BadWindow"), std::string::npos) << reported[0];
}

}  // namespace
}  // namespace tixing::platform::window
