#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

// A deadline for the input-method server's answers. Xlib waits for a reply to many of its XIM calls
// (a context's values, a context, the method itself) without any deadline, and a server that is
// stopped or has died mid-conversation never sends one. While a call is within a Scope, a watchdog
// thread waits; once the deadline has passed it sends the messages that Xlib, at whichever step it
// waits, takes for the server's and finds no answer in, so the call returns with a failure.
class AnswerDeadline {
public:
    AnswerDeadline(Display* display, ::Window window, std::chrono::milliseconds limit);
    ~AnswerDeadline();
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

    // Scopes nest: the deadline runs from the outermost one.
    class Scope {
    public:
        explicit Scope(AnswerDeadline& deadline);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        AnswerDeadline& deadline_;
    };

    // Whether a call was cut short since last asked; the server is then taken as not answering.
    bool takeCutShort();
    // The same without resetting it: nothing more is asked of a server that has not answered.
    bool cutShort();

    // Whether this thread is within a Scope of a deadline on that connection.
    static bool waitingOn(Display* display);

private:
    void watch(std::stop_token stop);
    void wakeXlib();
    // The windows from which Xlib, opening a method, asks the server what it serves.
    std::vector<::Window> askingWindows();

    Display* display_;
    std::string displayName_;
    // The watchdog's own. An XConnection like every other, so that a server that dies while it is
    // open marks it lost instead of having Xlib exit the process when it is next used or closed.
    std::optional<XConnection> wakeConnection_;
    ::Window window_;
    XID ownIds_;     // what every resource id of the waiting connection has in common
    XID ownIdMask_;  // the bits that differ between them
    Atom protocol_;
    Atom connect_;
    std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int depth_ = 0;
    unsigned long call_ = 0;  // counts outermost scopes, so that a late wake-up never cuts the next one
    std::chrono::steady_clock::time_point until_;
    bool cutShort_ = false;
    std::jthread watchdog_;
};

}  // namespace tixing::platform::window
