#include "platform/window/x11/manager_selection.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "platform/window/x11/x_handles.h"

namespace tixing::platform::window {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The server answers a property change at once unless it is gone or hung; then nothing works anyway.
constexpr auto serverAnswerBound = 10s;

int makeWakeFd() {
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

Bool picked(Display*, XEvent* event, XPointer picks) {
    return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(picks))(*event) ? True : False;
}

}  // namespace

// In one round trip: a start that finds an owner should be gone within milliseconds, and the first
// start's panel waits for the claim.
ManagerSelection::Atoms ManagerSelection::internAtoms(Display* display, const std::string& selection,
                                                      const std::string& request) {
    const char* names[] = {selection.c_str(), request.c_str(), "MANAGER", "TARGETS", "TIMESTAMP", "NULL"};
    Atom atoms[std::size(names)] = {};
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
}


ManagerSelection::ManagerSelection(std::string_view prefix, std::string_view request)
    : name_(std::string(prefix) + "_S" + std::to_string(x_.screen())),
      atoms_(internAtoms(x_.display(), name_, std::string(request))),
      wake_(makeWakeFd()) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    // Never mapped: it is there to own the selection and to be asked.
    window_ = XCreateWindow(x_.display(), x_.rootWindow(), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &attributes);
}

ManagerSelection::~ManagerSelection() {
    if (x_.lost()) return;  // and the server has given the selection up with the connection
    // The server gives the selection up with the window.
    XDestroyWindow(x_.display(), window_);
    XFlush(x_.display());
}

ManagerSelection::Claim ManagerSelection::claim(std::chrono::milliseconds answerBound) {
    const auto deadline = Clock::now() + answerBound;
    for (;;) {
        const Time now = serverTime();
        // The server keeps one owner: of two starts at the same moment (a double click on a launcher)
        // that both find it free, the one whose claim it takes last keeps it, and the other hears of
        // it as a SelectionClear, as any owner does.
        const ::Window owner = XGetSelectionOwner(x_.display(), atoms_.selection);
        if (owner == None) XSetSelectionOwner(x_.display(), atoms_.selection, window_, now);
        if (owner == None) {
            if (XGetSelectionOwner(x_.display(), atoms_.selection) == window_) {
                announce(now);
                return Claim::owned;
            }
            continue;  // taken by another right after the grab: ask that one
        }
        if (Clock::now() >= deadline) break;
        switch (ask(owner, now, deadline)) {
        case Answer::taken: return Claim::handedOver;
        case Answer::ownerGone: continue;
        case Answer::refused: waitForOwnerToGo(owner, deadline); continue;
        case Answer::none: break;
        }
        break;
    }
    // Hung: stopped, or caught in a loop. Should it ever look again, it finds the selection gone.
    const Time now = serverTime();
    XSetSelectionOwner(x_.display(), atoms_.selection, window_, now);
    if (XGetSelectionOwner(x_.display(), atoms_.selection) != window_) {
        throw std::runtime_error("cannot take the selection " + name_);
    }
    announce(now);
    return Claim::owned;
}

void ManagerSelection::announce(Time time) {
    owned_ = true;
    ownedSince_ = time;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = x_.rootWindow();
    event.xclient.message_type = atoms_.manager;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(time);
    event.xclient.data.l[1] = static_cast<long>(atoms_.selection);
    event.xclient.data.l[2] = static_cast<long>(window_);
    XSendEvent(x_.display(), x_.rootWindow(), False, StructureNotifyMask, &event);
    XFlush(x_.display());
}

ManagerSelection::Answer ManagerSelection::ask(::Window owner, Time time, Clock::time_point deadline) {
    Display* display = x_.display();
    XSelectInput(display, owner, StructureNotifyMask);
    // Listened to after it was read: had it gone in between, no DestroyNotify would ever come. The
    // selection goes with its window, so an owner that is still the owner now is there to be heard.
    if (XGetSelectionOwner(display, atoms_.selection) != owner) return Answer::ownerGone;
    XDeleteProperty(display, window_, atoms_.request);
    XConvertSelection(display, atoms_.selection, atoms_.request, atoms_.request, window_, time);
    const std::optional<XEvent> event = nextEvent(
        [&](const XEvent& e) {
            return (e.type == SelectionNotify && e.xselection.requestor == window_ &&
                    e.xselection.selection == atoms_.selection && e.xselection.target == atoms_.request) ||
                   (e.type == DestroyNotify && e.xdestroywindow.window == owner);
        },
        deadline);
    if (!event) return Answer::none;
    if (event->type == DestroyNotify) return Answer::ownerGone;
    if (event->xselection.property == None) return Answer::refused;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display, window_, event->xselection.property, 0, 0, True, AnyPropertyType,
                                          &type, &format, &count, &remaining, &raw);
    XOwned<unsigned char> data(raw);
    return status == Success && type == atoms_.null ? Answer::taken : Answer::refused;
}

bool ManagerSelection::waitForOwnerToGo(::Window owner, Clock::time_point deadline) {
    return nextEvent([&](const XEvent& e) { return e.type == DestroyNotify && e.xdestroywindow.window == owner; },
                     deadline)
        .has_value();
}

Time ManagerSelection::serverTime() {
    // An empty append changes nothing but still brings a PropertyNotify, stamped by the server.
    XChangeProperty(x_.display(), window_, atoms_.selection, XA_STRING, 8, PropModeAppend, nullptr, 0);
    const std::optional<XEvent> event = nextEvent(
        [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == atoms_.selection;
        },
        Clock::now() + serverAnswerBound);
    if (!event) throw std::runtime_error("the X server does not answer");
    return event->xproperty.time;
}

void ManagerSelection::serve(const std::stop_token& stop, const Handler& handler) {
    std::stop_callback wakeOnStop(stop, [this] {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(wake_.get(), &one, sizeof one);
    });
    while (owned_) {
        const std::optional<XEvent> event = nextEvent([](const XEvent&) { return true; }, std::nullopt, stop);
        if (!event) return;
        if (event->type == SelectionRequest && event->xselectionrequest.owner == window_) {
            answer(event->xselectionrequest, handler);
        } else if (event->type == SelectionClear && event->xselectionclear.selection == atoms_.selection &&
                   (event->xselectionclear.time == CurrentTime || event->xselectionclear.time >= ownedSince_)) {
            owned_ = false;  // taken from us, as from a hung owner
        }
    }
}

void ManagerSelection::answer(const XSelectionRequestEvent& request, const Handler& handler) {
    Display* display = x_.display();
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    bool taken = false;
    // A request from before we took the selection was meant for an owner before us.
    const bool ours = owned_ && request.selection == atoms_.selection &&
                      (request.time == CurrentTime || request.time >= ownedSince_);
    // Obsolete requestors leave the property to the owner; ICCCM says to use the target's name.
    const Atom property = request.property != None ? request.property : request.target;
    if (ours && request.target == atoms_.targets) {
        const long offered[] = {static_cast<long>(atoms_.targets), static_cast<long>(atoms_.timestamp),
                                static_cast<long>(atoms_.request)};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), std::size(offered));
        reply.property = property;
    } else if (ours && request.target == atoms_.timestamp) {
        const long since = static_cast<long>(ownedSince_);
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
        reply.property = property;
    } else if (ours && request.target == atoms_.request && handler.take(request.time)) {
        XChangeProperty(display, request.requestor, property, atoms_.null, 32, PropModeReplace, nullptr, 0);
        reply.property = property;
        taken = true;
    }
    // Anything else is refused: an answer all the same, so that the asker does not wait.
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
    if (taken) handler.carryOut(request.time);
}

std::optional<XEvent> ManagerSelection::nextEvent(const EventPicker& picks, std::optional<Clock::time_point> deadline,
                                                  const std::stop_token& stop) {
    Display* display = x_.display();
    for (;;) {
        if (x_.lost() || stop.stop_requested()) return std::nullopt;
        XEvent event;
        // Looks at what is queued and what the socket holds, without blocking.
        auto* picker = const_cast<EventPicker*>(&picks);  // Xlib's callbacks take a plain pointer
        if (XCheckIfEvent(display, &event, picked, reinterpret_cast<XPointer>(picker))) return event;
        if (x_.lost()) return std::nullopt;
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            timeout = static_cast<int>(left.count());
        }
        pollfd fds[2] = {{x_.fd(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) return std::nullopt;
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            // Reading lets Xlib notice the broken connection and run its I/O error path.
            XEventsQueued(display, QueuedAfterReading);
        }
    }
}

}  // namespace tixing::platform::window
