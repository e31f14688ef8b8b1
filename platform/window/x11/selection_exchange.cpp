/*
 * Offers this window's text to other clients and fetches theirs, for the primary selection and the
 * clipboard. What own stores is given out when a SelectionRequest reaches handle, which goes
 * through answer to convert. What request starts is moved on by the events given to handle and by
 * timedOut, and after each such step settle delivers the text and starts the request that waits.
 * The caller must therefore pass on the window's events and call timedOut once deadline has
 * passed. The two selections share the window but have separate offers, requests and reply
 * properties, so that one does not disturb the other.
 */
#include "platform/window/x11/selection_exchange.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/window/x11/selection_text.h"

namespace tixing::platform::window {

SelectionExchange::SelectionExchange(XConnection& connection, ::Window window)
    : connection_(connection), window_(window) {}

SelectionExchange::~SelectionExchange() = default;

Atom SelectionExchange::atomOf(Selection which) {
    return which == Selection::primary ? XA_PRIMARY : connection_.atom("CLIPBOARD");
}

// Null for a selection other than these two. Atoms in events come from other clients, so handle
// and answer check the result; own need not, as atomOf yields only the two known here.
std::optional<SelectionExchange::Offer>* SelectionExchange::offerFor(Atom selection) {
    if (selection == XA_PRIMARY) return &primary_;
    if (selection == connection_.atom("CLIPBOARD")) return &clipboard_;
    return nullptr;
}

SelectionExchange::Requests* SelectionExchange::requestsFor(Atom selection) {
    if (selection == XA_PRIMARY) return &primaryRequests_;
    if (selection == connection_.atom("CLIPBOARD")) return &clipboardRequests_;
    return nullptr;
}

// One property for each selection, so that a primary and a clipboard transfer can run at once
// without overwriting each other's chunks.
Atom SelectionExchange::replyProperty(Atom selection) {
    return connection_.atom(selection == XA_PRIMARY ? "TIXING_PRIMARY" : "TIXING_CLIPBOARD");
}

void SelectionExchange::own(Selection which, std::string utf8, Time time) {
    Display* display = connection_.display();
    Atom selection = atomOf(which);
    std::optional<Offer>& offer = *offerFor(selection);
    XSetSelectionOwner(display, selection, window_, time);
    // The server refuses ownership for a time older than the last change; only asking tells.
    if (XGetSelectionOwner(display, selection) != window_) {
        // Another client holds the selection now, so a text kept from an earlier ownership must
        // not be offered any longer either.
        offer.reset();
        return;
    }
    offer = Offer{std::move(utf8), time};
}

// Keeps at most one request running and one waiting for each selection. While A transfers, B
// waits; if C then comes, it replaces B, whose onText is never called.
void SelectionExchange::request(Selection which, Time time, std::function<void(std::string utf8)> onText,
                                IncomingText::HoldsEnough holdsEnough) {
    Atom selection = atomOf(which);
    Requests& requests = *requestsFor(selection);
    Request fresh{IncomingText(connection_, window_, selection, replyProperty(selection), time, std::move(holdsEnough)),
                  std::move(onText)};
    if (requests.current && requests.current->reading.transferring()) {
        // Its chunks still come in the property the new answer would use.
        requests.next.emplace(std::move(fresh));
        return;
    }
    // A newer request of the same selection supersedes an unanswered one: the user wants the latest paste.
    requests.current.emplace(std::move(fresh));
    requests.current->reading.ask();
}

// Must follow whatever may have moved the reading on. The text can be ready before the owner is
// done, so the request may stay current after its text was delivered, until the reading has
// finished. A reading that finishes without a text ends silently: onText is not called.
void SelectionExchange::settle(Requests& requests) {
    if (!requests.current) return;
    std::optional<std::string> text = requests.current->reading.takeText();
    // Moved out first, because the reset below destroys the request that holds it.
    std::function<void(std::string)> onText = text ? std::move(requests.current->onText) : nullptr;
    if (requests.current->reading.finished()) {
        requests.current.reset();
        if (requests.next) {
            requests.current.emplace(std::move(*requests.next));
            requests.next.reset();
            // Only now is the reply property free for the waiting request, which has not asked its
            // owner anything so far.
            requests.current->reading.ask();
        }
    }
    // Last, as it may well ask for another selection.
    if (onText) onText(std::move(*text));
}

// The earlier of the two readings' deadlines, or none when no running request has one, in which
// case the caller has nothing to wake up for.
std::optional<std::chrono::steady_clock::time_point> SelectionExchange::deadline() const {
    std::optional<std::chrono::steady_clock::time_point> earliest;
    for (const Requests* requests : {&primaryRequests_, &clipboardRequests_}) {
        if (!requests->current) continue;
        if (auto due = requests->current->reading.deadline()) earliest = earliest ? std::min(*earliest, *due) : *due;
    }
    return earliest;
}

// The call does not say which selection was due, so both readings are told.
void SelectionExchange::timedOut() {
    for (Requests* requests : {&primaryRequests_, &clipboardRequests_}) {
        if (!requests->current) continue;
        requests->current->reading.timedOut();
        settle(*requests);
    }
}

// Returns true when the event was addressed to this window, even if nothing came of it. That
// includes a change of any property on the window, so a caller that stops at true has to look at
// properties of its own first.
bool SelectionExchange::handle(const XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        if (event.xselectionrequest.owner != window_) return false;
        answer(event.xselectionrequest);
        return true;
    case SelectionNotify: {
        if (event.xselection.requestor != window_) return false;
        Requests* requests = requestsFor(event.xselection.selection);
        // An answer may still arrive when no request is running; it is swallowed here.
        if (!requests || !requests->current) return true;
        requests->current->reading.answered(event.xselection);
        settle(*requests);
        return true;
    }
    case PropertyNotify: {
        if (event.xproperty.window != window_) return false;
        for (Requests* requests : {&primaryRequests_, &clipboardRequests_}) {
            if (!requests->current) continue;
            requests->current->reading.propertyChanged(event.xproperty);
            settle(*requests);
        }
        return true;
    }
    case SelectionClear: {
        if (event.xselectionclear.window != window_) return false;
        const XSelectionClearEvent& clear = event.xselectionclear;
        std::optional<Offer>* offer = offerFor(clear.selection);
        if (!offer || !*offer) return true;
        // A clear older than our latest ownership belongs to an ownership we have since retaken.
        bool stale = (*offer)->since != CurrentTime && clear.time != CurrentTime && clear.time < (*offer)->since;
        // With the selection taken at 1000 and again at 2000, a clear stamped 1500 leaves the
        // offer alone, while one stamped 2000 or later drops it.
        if (!stale) offer->reset();
        return true;
    }
    default: return false;
    }
}

// Sends exactly one reply to each request. Its property stays None, which means refusal, when
// nothing is offered, the request is too old or convert cannot serve the target.
void SelectionExchange::answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;

    const std::optional<Offer>* offer = offerFor(request.selection);
    if (offer && *offer) {
        const Offer& offered = **offer;
        // A request from before we took the selection asked for someone else's text.
        bool timely = request.time == CurrentTime || offered.since == CurrentTime || request.time >= offered.since;
        // Obsolete requestors leave the property to the owner; ICCCM says to use the target's name.
        Atom property = request.property != None ? request.property : request.target;
        // The property is written before the reply is sent, as the requestor reads it once the
        // reply arrives.
        if (timely) reply.property = convert(request, offered, property);
    }
    XSendEvent(connection_.display(), request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(connection_.display());
}

// Writes the answer into the requestor's property and returns that property, or returns None with
// nothing written.
Atom SelectionExchange::convert(const XSelectionRequestEvent& request, const Offer& offer, Atom property) {
    Display* display = connection_.display();
    Atom utf8String = connection_.atom("UTF8_STRING");
    Atom targets = connection_.atom("TARGETS");
    Atom timestamp = connection_.atom("TIMESTAMP");
    Atom text = connection_.atom("TEXT");

    if (request.target == targets) {
        // Xlib takes 32-bit items as an array of long, even where a long has 64 bits, hence the
        // casts here and for the timestamp below.
        const long offered[] = {static_cast<long>(targets), static_cast<long>(timestamp), static_cast<long>(utf8String),
                                static_cast<long>(XA_STRING), static_cast<long>(text)};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), std::size(offered));
        return property;
    }
    if (request.target == timestamp) {
        const long since = static_cast<long>(offer.since);
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
        return property;
    }

    std::string bytes;
    Atom type = None;
    if (request.target == utf8String) {
        bytes = offer.utf8;
        type = utf8String;
    } else if (request.target == XA_STRING || request.target == text) {
        // A text Latin-1 cannot carry still goes out, labelled as what it is, rather than not at all.
        std::optional<std::string> latin1 = latin1From(offer.utf8);
        bytes = latin1 ? *latin1 : offer.utf8;
        // A text with a euro sign, which Latin-1 lacks, goes out as UTF8_STRING even to a
        // requestor that asked for STRING, so the type must match the bytes chosen above.
        type = latin1 ? XA_STRING : utf8String;
    } else {
        return None;
    }
    // The text goes out whole in a single property or not at all; one that is too long is refused
    // before anything is written.
    if (bytes.size() > largestProperty(display)) return None;
    XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return property;
}

}  // namespace tixing::platform::window
