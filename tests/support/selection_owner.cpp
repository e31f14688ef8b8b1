#include "tests/support/selection_owner.h"

#include "tests/support/x_events.h"

#include <X11/Xatom.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tixing::testing {

SelectionOwner::SelectionOwner(const char* selection, std::string bytes, bool speaksUtf8)
    : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display");
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    Atom selectionAtom = XInternAtom(display_, selection, False);
    XSetSelectionOwner(display_, selectionAtom, window_, CurrentTime);
    if (XGetSelectionOwner(display_, selectionAtom) != window_) {
        XCloseDisplay(display_);
        throw std::runtime_error("not the owner");
    }
    server_ = std::jthread([this, selectionAtom, bytes = std::move(bytes), speaksUtf8](std::stop_token stop) {
        serve(stop, selectionAtom, bytes, speaksUtf8);
    });
}

SelectionOwner::~SelectionOwner() {
    server_.request_stop();
    server_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void SelectionOwner::serve(const std::stop_token& stop, Atom selection, const std::string& bytes, bool speaksUtf8) {
    Atom targets = XInternAtom(display_, "TARGETS", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    while (const std::optional<XEvent> event = nextEvent(display_, stop)) {
        if (event->type != SelectionRequest || event->xselectionrequest.selection != selection) continue;
        const XSelectionRequestEvent& request = event->xselectionrequest;
        XSelectionEvent reply{SelectionNotify, 0,    True,        display_, request.requestor, request.selection,
                              request.target,  None, request.time};
        if (request.target == targets) {
            std::vector<long> offered{static_cast<long>(targets), static_cast<long>(XA_STRING)};
            if (speaksUtf8) offered.push_back(static_cast<long>(utf8));
            XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered.data()), static_cast<int>(offered.size()));
            reply.property = request.property;
        } else if (request.target == XA_STRING || (speaksUtf8 && request.target == utf8)) {
            XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            reply.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        // Once the server has the reply, so that input the test sends next reaches the requestor after it.
        XSync(display_, False);
        if (reply.property != None && request.target != targets) ++handedOver_;
    }
}

}  // namespace tixing::testing
