#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <stop_token>

namespace tixing::testing {

// Blocks until the server has sent the connection something, or until the deadline; false if it
// sent nothing. Events our own requests pulled in sit in Xlib's queue and do not make the socket
// readable, so those count too. A wake descriptor, when given, ends the wait as soon as it is readable.
bool waitForServer(Display* display, std::chrono::steady_clock::time_point until, int wakeFd = -1);

// Drops every event the server has sent so far, queued or still on the socket, without waiting for
// more: for a watcher that looks afresh and wants to hear only what comes after the look.
void dropSentEvents(Display* display);

// The keysym that types a character: Latin-1's printable ones are their own code, any other
// character is its code point in the keysym space X set aside for Unicode.
KeySym keysymOf(char32_t character);

// The next event, for a test's own X client serving from a thread of its own; nothing once stop is
// requested, which is seen within 50 ms.
std::optional<XEvent> nextEvent(Display* display, const std::stop_token& stop);

}  // namespace tixing::testing
