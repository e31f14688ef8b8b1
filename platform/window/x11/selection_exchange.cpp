#include "platform/window/x11/selection_exchange.h"

#include <X11/Xatom.h>

#include <string_view>

#include "platform/utf8.h"
#include "platform/window/x11/x_handles.h"

namespace tixing::platform::window {
namespace {

using PropertyData = XOwned<unsigned char>;

// Latin-1 when every character of the text has a Latin-1 form, as the STRING target promises to
// old clients; nothing when one has not.
std::optional<std::string> latin1From(std::string_view text) {
    std::string latin1;
    while (!text.empty()) {
        const auto character = utf8::first(text);
        if (!character || character->value > 0xFF) return std::nullopt;
        latin1 += static_cast<char>(character->value);
        text.remove_prefix(character->length);
    }
    return latin1;
}

std::string utf8FromLatin1(const unsigned char* bytes, std::size_t length) {
    std::string text;
    text.reserve(length);
    // Every Latin-1 byte is the code point of the same number.
    for (std::size_t i = 0; i < length; ++i) utf8::append(text, bytes[i]);
    return text;
}

// A property larger than one request can carry would need the INCR protocol, which a one-line
// field's text never does.
std::size_t largestProperty(Display* display) {
    long words = XExtendedMaxRequestSize(display);
    if (words == 0) words = XMaxRequestSize(display);
    return static_cast<std::size_t>(words) * 4 - 64;
}

}  // namespace

SelectionExchange::SelectionExchange(XConnection& connection, ::Window window)
    : connection_(connection), window_(window) {}

SelectionExchange::~SelectionExchange() = default;

Atom SelectionExchange::atomOf(Selection which) {
    return which == Selection::primary ? XA_PRIMARY : connection_.atom("CLIPBOARD");
}

std::optional<SelectionExchange::Offer>* SelectionExchange::offerFor(Atom selection) {
    if (selection == XA_PRIMARY) return &primary_;
    if (selection == connection_.atom("CLIPBOARD")) return &clipboard_;
    return nullptr;
}

std::optional<SelectionExchange::Pending>* SelectionExchange::pendingFor(Atom selection) {
    if (selection == XA_PRIMARY) return &primaryRequest_;
    if (selection == connection_.atom("CLIPBOARD")) return &clipboardRequest_;
    return nullptr;
}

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
        offer.reset();
        return;
    }
    offer = Offer{std::move(utf8), time};
}

void SelectionExchange::request(Selection which, Time time, std::function<void(std::string utf8)> onText) {
    Atom selection = atomOf(which);
    Atom target = connection_.atom("UTF8_STRING");
    // A newer request of the same selection supersedes the older one: the user wants the latest paste.
    *pendingFor(selection) = Pending{target, time, std::move(onText)};
    XConvertSelection(connection_.display(), selection, target, replyProperty(selection), window_, time);
    XFlush(connection_.display());
}

bool SelectionExchange::handle(const XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        if (event.xselectionrequest.owner != window_) return false;
        answer(event.xselectionrequest);
        return true;
    case SelectionNotify:
        if (event.xselection.requestor != window_) return false;
        receive(event.xselection);
        return true;
    case SelectionClear: {
        if (event.xselectionclear.window != window_) return false;
        const XSelectionClearEvent& clear = event.xselectionclear;
        std::optional<Offer>* offer = offerFor(clear.selection);
        if (!offer || !*offer) return true;
        // A clear older than our latest ownership belongs to an ownership we have since retaken.
        bool stale = (*offer)->since != CurrentTime && clear.time != CurrentTime && clear.time < (*offer)->since;
        if (!stale) offer->reset();
        return true;
    }
    default: return false;
    }
}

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
        if (timely) reply.property = convert(request, offered, property);
    }
    XSendEvent(connection_.display(), request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(connection_.display());
}

Atom SelectionExchange::convert(const XSelectionRequestEvent& request, const Offer& offer, Atom property) {
    Display* display = connection_.display();
    Atom utf8String = connection_.atom("UTF8_STRING");
    Atom targets = connection_.atom("TARGETS");
    Atom timestamp = connection_.atom("TIMESTAMP");
    Atom text = connection_.atom("TEXT");

    if (request.target == targets) {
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
        type = latin1 ? XA_STRING : utf8String;
    } else {
        return None;
    }
    if (bytes.size() > largestProperty(display)) return None;
    XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return property;
}

void SelectionExchange::receive(const XSelectionEvent& notify) {
    std::optional<Pending>* found = pendingFor(notify.selection);
    if (!found || !*found || notify.target != (*found)->target) return;
    std::optional<Pending>& pending = *found;
    if (notify.property == None) {
        // Owners from before UTF8_STRING existed refuse it but still speak STRING.
        if (pending->target == connection_.atom("UTF8_STRING")) {
            pending->target = XA_STRING;
            XConvertSelection(connection_.display(), notify.selection, XA_STRING, replyProperty(notify.selection),
                              window_, pending->time);
            XFlush(connection_.display());
        } else {
            pending.reset();
        }
        return;
    }
    std::optional<std::string> text = readReply(notify.property);
    std::function<void(std::string)> onText = std::move(pending->onText);
    pending.reset();
    if (text && onText) onText(std::move(*text));
}

std::optional<std::string> SelectionExchange::readReply(Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    int status = XGetWindowProperty(connection_.display(), window_, property, 0, 0x1FFFFFFF, True, AnyPropertyType,
                                    &type, &format, &count, &remaining, &raw);
    PropertyData data(raw);
    if (status != Success || !data) return std::nullopt;
    // An INCR transfer would follow in pieces once we delete the property; we never ask for the
    // pieces, so the owner times out and the paste does not happen.
    if (type == connection_.atom("INCR") || format != 8) return std::nullopt;
    if (type == XA_STRING) return utf8FromLatin1(data.get(), count);
    return std::string(reinterpret_cast<const char*>(data.get()), count);
}

}  // namespace tixing::platform::window
