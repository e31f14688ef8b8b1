/*
 * Takes an X selection on a connection of its own and answers conversion requests from a second
 * thread. The constructor claims the selection and confirms it before the thread starts, so
 * requests made once it returns find this owner. From then until the destructor has joined the
 * thread, only that thread uses the connection; callers read just the two atomic counters. One
 * event loop serves both new requests and the property deletions that drive INCR transfers, so
 * several transfers can be under way at once.
 */
#include "tests/support/selection_owner.h"

#include "tests/support/x_events.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tixing::testing {
namespace {

// One INCR transfer under way: ICCCM's owner sends the next chunk each time the requestor has
// deleted the last, and a zero-length chunk at the end.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    // Offset into the text of the next byte to send.
    std::size_t sent = 0;
    std::size_t chunks = 0;
    bool closed = false;  // the zero-length chunk is out
};

}  // namespace

SelectionOwner::SelectionOwner(const char* selection, std::string bytes, Answering answering)
    : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display");
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    Atom selectionAtom = XInternAtom(display_, selection, False);
    XSetSelectionOwner(display_, selectionAtom, window_, CurrentTime);
    // XSetSelectionOwner reports no failure of its own, so asking the server who owns the
    // selection is the only check.
    if (XGetSelectionOwner(display_, selectionAtom) != window_) {
        XCloseDisplay(display_);
        throw std::runtime_error("not the owner");
    }
    // Started last, when the window and ownership are settled. The closure keeps the text for as
    // long as the thread runs, which lets serve take it by reference.
    server_ = std::jthread([this, selectionAtom, bytes = std::move(bytes), answering](std::stop_token stop) {
        serve(stop, selectionAtom, bytes, answering);
    });
}

SelectionOwner::~SelectionOwner() {
    server_.request_stop();
    // The thread must be out of Xlib before the window and connection it uses go away.
    server_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void SelectionOwner::serve(const std::stop_token& stop, Atom selection, const std::string& bytes,
                           const Answering& answering) {
    const Atom targets = XInternAtom(display_, "TARGETS", False);
    const Atom incr = XInternAtom(display_, "INCR", False);
    std::vector<Atom> spoken;
    switch (answering.encoding) {
    case Answering::utf8: spoken = {XInternAtom(display_, "UTF8_STRING", False), XA_STRING}; break;
    case Answering::latin1Only: spoken = {XA_STRING}; break;
    case Answering::compoundTextOnly: spoken = {XInternAtom(display_, "COMPOUND_TEXT", False)}; break;
    }
    std::vector<Transfer> transfers;
    while (const std::optional<XEvent> event = nextEvent(display_, stop)) {
        if (event->type == PropertyNotify && event->xproperty.state == PropertyDelete) {
            auto transfer = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& under) {
                return under.requestor == event->xproperty.window && under.property == event->xproperty.atom;
            });
            // A stalled transfer stays in the list but its deletions go unanswered. With
            // stallAfter 2 the requestor gets two chunks and then silence; with 0 it gets the INCR
            // announcement alone.
            if (transfer == transfers.end() || transfer->chunks >= answering.stallAfter) continue;
            if (transfer->closed) {
                transfers.erase(transfer);
                ++handedOver_;
                continue;
            }
            // Ten bytes in chunks of 4 go out as 4, 4, 2 and 0, so chunksSent rises by four. The
            // first deletion, that of the INCR announcement, brings the first chunk; the fifth,
            // that of the empty chunk, ends the transfer. An empty text sends the closing chunk
            // straight away.
            const std::size_t length = std::min(answering.chunk, bytes.size() - transfer->sent);
            XChangeProperty(display_, transfer->requestor, transfer->property, transfer->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data() + transfer->sent),
                            static_cast<int>(length));
            XSync(display_, False);
            transfer->sent += length;
            transfer->closed = length == 0;
            ++transfer->chunks;
            ++chunksSent_;
            continue;
        }
        if (event->type != SelectionRequest || event->xselectionrequest.selection != selection) continue;
        const XSelectionRequestEvent& request = event->xselectionrequest;
        // The property starts as None, which tells the requestor it is refused; each branch that
        // stores an answer replaces it.
        XSelectionEvent reply{SelectionNotify, 0,    True,        display_, request.requestor, request.selection,
                              request.target,  None, request.time};
        const bool speaks = std::find(spoken.begin(), spoken.end(), request.target) != spoken.end();
        if (request.target == targets) {
            // Xlib takes format-32 data as an array of longs, even where a long has 64 bits.
            std::vector<long> offered{static_cast<long>(targets)};
            for (Atom target : spoken) offered.push_back(static_cast<long>(target));
            XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered.data()), static_cast<int>(offered.size()));
            reply.property = request.property;
        } else if (speaks && answering.chunk > 0) {
            // Before the answer goes out, so that the requestor's first deletion is seen.
            XSelectInput(display_, request.requestor, PropertyChangeMask);
            const long size = static_cast<long>(bytes.size());
            XChangeProperty(display_, request.requestor, request.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers.push_back({request.requestor, request.property, request.target});
            reply.property = request.property;
        } else if (speaks) {
            XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            reply.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        // Once the server has the reply, so that input the test sends next reaches the requestor after it.
        XSync(display_, False);
        // A TARGETS answer hands over no text, and an INCR transfer counts only when its closing
        // chunk is deleted.
        if (reply.property != None && request.target != targets && answering.chunk == 0) ++handedOver_;
    }
}

}  // namespace tixing::testing
