#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/window/x11/incoming_text.h"
#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

enum class Selection { primary, clipboard };

// The ICCCM selection traffic of one window: owning PRIMARY and CLIPBOARD with a text, answering
// other programs' requests for it (TARGETS, UTF8_STRING, STRING, TEXT), and asking an owner for its
// text (see IncomingText).
class SelectionExchange {
public:
    SelectionExchange(XConnection& connection, ::Window window);
    ~SelectionExchange();
    SelectionExchange(const SelectionExchange&) = delete;
    SelectionExchange& operator=(const SelectionExchange&) = delete;

    void own(Selection which, std::string utf8, Time time);
    // onText runs from handle() or timedOut(), on the window's thread, once the owner has answered
    // with text; holdsEnough, when given, lets reading stop early. A request made while an owner
    // still sends the previous one's chunks waits for that transfer to end.
    void request(Selection which, Time time, std::function<void(std::string utf8)> onText,
                 IncomingText::HoldsEnough holdsEnough = {});

    // Takes SelectionRequest, SelectionNotify and SelectionClear events meant for this window, and
    // its PropertyNotify events, and returns true; returns false for every other event.
    bool handle(const XEvent& event);
    // When timedOut must next be called without an event; none while no transfer is under way.
    std::optional<std::chrono::steady_clock::time_point> deadline() const;
    void timedOut();

private:
    // What this window offers as one selection, from the moment it took ownership.
    struct Offer {
        std::string utf8;
        Time since = CurrentTime;
    };
    struct Request {
        IncomingText reading;
        std::function<void(std::string utf8)> onText;
    };
    // Of one selection: the request being answered, and the one waiting for its transfer to end.
    struct Requests {
        std::optional<Request> current;
        std::optional<Request> next;
    };

    Atom atomOf(Selection which);
    // Null for selections other than PRIMARY and CLIPBOARD.
    std::optional<Offer>* offerFor(Atom selection);
    Requests* requestsFor(Atom selection);
    // Where an owner puts its answer for us: one property per selection, so answers never mix.
    Atom replyProperty(Atom selection);
    void answer(const XSelectionRequestEvent& request);
    Atom convert(const XSelectionRequestEvent& request, const Offer& offer, Atom property);
    // Hands over text that has come and moves on to the waiting request once the current one ends.
    void settle(Requests& requests);

    XConnection& connection_;
    ::Window window_;
    std::optional<Offer> primary_;
    std::optional<Offer> clipboard_;
    Requests primaryRequests_;
    Requests clipboardRequests_;
};

}  // namespace tixing::platform::window
