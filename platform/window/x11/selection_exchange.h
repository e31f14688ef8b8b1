#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

enum class Selection { primary, clipboard };

// The ICCCM selection traffic of one window: owning PRIMARY and CLIPBOARD with a text, answering
// other programs' requests for it (TARGETS, UTF8_STRING, STRING, TEXT), and asking an owner for its
// text as UTF8_STRING (falling back to STRING).
class SelectionExchange {
public:
    SelectionExchange(XConnection& connection, ::Window window);
    ~SelectionExchange();
    SelectionExchange(const SelectionExchange&) = delete;
    SelectionExchange& operator=(const SelectionExchange&) = delete;

    void own(Selection which, std::string utf8, Time time);
    // onText runs from handle(), on the window's thread, once the owner has answered with text.
    void request(Selection which, Time time, std::function<void(std::string utf8)> onText);

    // Takes SelectionRequest, SelectionNotify and SelectionClear events meant for this window and
    // returns true; returns false for every other event.
    bool handle(const XEvent& event);

private:
    // What this window offers as one selection, from the moment it took ownership.
    struct Offer {
        std::string utf8;
        Time since = CurrentTime;
    };
    // One request of ours the owner has not answered yet.
    struct Pending {
        Atom target = None;
        Time time = CurrentTime;
        std::function<void(std::string utf8)> onText;
    };

    Atom atomOf(Selection which);
    // Null for selections other than PRIMARY and CLIPBOARD.
    std::optional<Offer>* offerFor(Atom selection);
    std::optional<Pending>* pendingFor(Atom selection);
    // Where an owner puts its answer for us: one property per selection, so answers never mix.
    Atom replyProperty(Atom selection);
    void answer(const XSelectionRequestEvent& request);
    Atom convert(const XSelectionRequestEvent& request, const Offer& offer, Atom property);
    void receive(const XSelectionEvent& notify);
    std::optional<std::string> readReply(Atom property);

    XConnection& connection_;
    ::Window window_;
    std::optional<Offer> primary_;
    std::optional<Offer> clipboard_;
    std::optional<Pending> primaryRequest_;
    std::optional<Pending> clipboardRequest_;
};

}  // namespace tixing::platform::window
