#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"
#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

// A selection held the way ICCCM's manager selections are (WM_S0 is the model): one client per
// screen owns it, from a window of its own that is never mapped, takes it with a timestamp and
// tells the screen so with a MANAGER message on the root window. The X server drops it when the
// owner's window goes, and with it when the owner's connection does. Another client asks the owner
// for one thing only, by converting the selection to the target named for it; the owner answers
// with an empty NULL property when it has taken the request (ICCCM's way for a target that is a
// side effect) and refuses it otherwise.
//
// Made, used and destroyed on one thread, with a connection of its own to the display DISPLAY names.
class ManagerSelection {
public:
    // The selection <prefix>_S<screen>, and the target of the one request.
    ManagerSelection(std::string_view prefix, std::string_view request);
    ~ManagerSelection();  // gives the selection up, if held
    ManagerSelection(const ManagerSelection&) = delete;
    ManagerSelection& operator=(const ManagerSelection&) = delete;

    enum class Claim {
        owned,      // no other client held it, or its owner ended or did not answer in time
        handedOver  // its owner has taken the request
    };
    // Takes the selection if no other client holds it; otherwise asks the owner. An owner that
    // refuses (it is ending) is waited for until its window goes, and then the selection is taken.
    // One that has neither answered nor ended within answerBound counts as hung: the selection is
    // taken from it, and it learns so should it ever look again.
    Claim claim(std::chrono::milliseconds answerBound);

    // How the owner takes a request. take decides at once, without waiting for anything, whether
    // the request is taken; carryOut then does it, once the asker has had its answer. Both get the
    // time the asker asked at.
    struct Handler {
        std::function<bool(Time asked)> take;
        std::function<void(Time asked)> carryOut;
    };
    // Answers requests until a stop is asked for, another client takes the selection, or the
    // connection is lost.
    void serve(const std::stop_token& stop, const Handler& handler);

private:
    // Tells the screen's clients that the selection has a new owner, as ICCCM asks.
    void announce(Time time);
    // Asks the owner and waits until it answers, its window goes or the deadline passes.
    enum class Answer { taken, refused, ownerGone, none };
    Answer ask(::Window owner, Time time, std::chrono::steady_clock::time_point deadline);
    bool waitForOwnerToGo(::Window owner, std::chrono::steady_clock::time_point deadline);
    Time serverTime();
    void answer(const XSelectionRequestEvent& request, const Handler& handler);
    // The next event the predicate picks, leaving the others queued; none past the deadline, once a
    // stop is asked for or the connection is lost.
    using EventPicker = std::function<bool(const XEvent&)>;
    std::optional<XEvent> nextEvent(const EventPicker& picks,
                                    std::optional<std::chrono::steady_clock::time_point> deadline,
                                    const std::stop_token& stop = {});

    struct Atoms {
        Atom selection;
        Atom request;
        Atom manager;
        Atom targets;
        Atom timestamp;
        Atom null;
    };
    static Atoms internAtoms(Display* display, const std::string& selection, const std::string& request);

    XConnection x_;
    std::string name_;
    Atoms atoms_;
    platform::FileDescriptor wake_;  // readable once a stop is asked for while serving
    ::Window window_ = None;
    Time ownedSince_ = CurrentTime;
    bool owned_ = false;
};

}  // namespace tixing::platform::window
