/*
 * Waits on and drains an X connection through both Xlib's queue and its socket, since an event
 * already read into the queue no longer wakes poll.
 */
#include "tests/support/x_events.h"

#include <poll.h>

namespace tixing::testing {

bool waitForServer(Display* display, std::chrono::steady_clock::time_point until, int wakeFd) {
    if (XEventsQueued(display, QueuedAlready) > 0) return true;
    // Rounded up, so that 0.3 ms left waits 1 ms instead of polling with a zero timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ends[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // A wake descriptor alone ends the wait with false.
    return ::poll(ends, wakeFd < 0 ? 1 : 2, static_cast<int>(left.count())) > 0 && (ends[0].revents & POLLIN);
}

void dropSentEvents(Display* display) {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

KeySym keysymOf(char32_t character) {
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) return character;
    // The euro sign, U+20AC, becomes 0x010020AC.
    return 0x01000000 + character;
}

std::optional<XEvent> nextEvent(Display* display, const std::stop_token& stop) {
    using namespace std::chrono_literals;
    while (!stop.stop_requested()) {
        if (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            return event;
        }
        waitForServer(display, std::chrono::steady_clock::now() + 50ms);
    }
    return std::nullopt;
}

}  // namespace tixing::testing
