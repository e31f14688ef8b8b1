#include "platform/window/ime/answer_deadline.h"

#include <stdexcept>
#include <utility>

#include "platform/window/x11/x_handles.h"

// For the connection's span of resource ids, which Xlib keeps in the Display and nowhere else.
#include <X11/Xlibint.h>

namespace tixing::platform::window {
namespace {

thread_local const AnswerDeadline* waitingHere = nullptr;  // the outermost Scope's

// A server already found silent is not waited for the whole limit again.
constexpr std::chrono::milliseconds againAfterCut{100};

}  // namespace

AnswerDeadline::AnswerDeadline(Display* display, ::Window window, std::chrono::milliseconds limit)
    : display_(display),
      displayName_(DisplayString(display)),
      window_(window),
      ownIds_(display->resource_base),
      ownIdMask_(display->resource_mask),
      protocol_(XInternAtom(display, "_XIM_PROTOCOL", False)),
      connect_(XInternAtom(display, "_XIM_XCONNECT", False)),
      limit_(limit),
      watchdog_([this](std::stop_token stop) { watch(stop); }) {}

AnswerDeadline::~AnswerDeadline() {
    watchdog_.request_stop();
    watchdog_.join();
}

AnswerDeadline::Scope::Scope(AnswerDeadline& deadline) : deadline_(deadline) {
    std::lock_guard lock(deadline_.mutex_);
    if (deadline_.depth_++ == 0) {
        waitingHere = &deadline_;
        ++deadline_.call_;
        deadline_.until_ = std::chrono::steady_clock::now() + deadline_.limit_;
        deadline_.changed_.notify_one();
    }
}

AnswerDeadline::Scope::~Scope() {
    std::lock_guard lock(deadline_.mutex_);
    if (--deadline_.depth_ == 0) waitingHere = nullptr;
    deadline_.changed_.notify_one();
}

bool AnswerDeadline::waitingOn(Display* display) { return waitingHere != nullptr && waitingHere->display_ == display; }

bool AnswerDeadline::cutShort() {
    std::lock_guard lock(mutex_);
    return cutShort_;
}

bool AnswerDeadline::takeCutShort() {
    std::lock_guard lock(mutex_);
    return std::exchange(cutShort_, false);
}

void AnswerDeadline::watch(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (depth_ == 0) {
            changed_.wait(lock, stop, [&] { return depth_ > 0; });
            continue;
        }
        const unsigned long call = call_;
        // A copy: the wait reads its deadline with our lock released.
        const auto until = until_;
        if (changed_.wait_until(lock, stop, until, [&] { return depth_ == 0 || call_ != call; })) continue;
        if (stop.stop_requested()) break;
        cutShort_ = true;
        lock.unlock();
        wakeXlib();
        lock.lock();
        // Each wait takes one wake-up, and a call that Xlib fails may go on to wait for something
        // else from the same silent server: the next wake-up comes soon.
        until_ = std::chrono::steady_clock::now() + againAfterCut;
    }
}

void AnswerDeadline::wakeXlib() {
    // Not through the waiting connection: Xlib keeps it locked while it waits. Opened only now, since
    // a healthy server never gets this far.
    if (!wakeConnection_) {
        try {
            wakeConnection_.emplace(displayName_.c_str());
        } catch (const std::runtime_error&) {
            return;  // the display cannot be reached: there is nothing to send the message through
        }
    }
    if (wakeConnection_->lost()) return;
    Display* display = wakeConnection_->display();
    // A protocol message "in a property" that names a property the window does not have: Xlib, which
    // accepts such a message on any window while it waits, finds nothing there and gives up the call.
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = window_;
    wake.xclient.message_type = protocol_;
    wake.xclient.format = 32;
    wake.xclient.data.l[0] = 0;
    wake.xclient.data.l[1] = static_cast<long>(protocol_);
    XSendEvent(display, window_, False, NoEventMask, &wake);
    // Opening a method, Xlib first asks the server what it serves, from a window made for it, and
    // waits for the answer there: a server that has gone or stopped since it was asked never sends
    // one. Told that there is no answer, Xlib gives up on that server. The grab keeps Xlib from
    // destroying the window between our finding it and our message.
    XGrabServer(display);
    for (::Window asking : askingWindows()) {
        XEvent none{};
        none.xselection.type = SelectionNotify;
        none.xselection.requestor = asking;
        none.xselection.property = None;
        XSendEvent(display, asking, False, NoEventMask, &none);
    }
    XUngrabServer(display);
    // Then it calls on the server and waits to be told the server's window to talk to. Told that it is
    // ours, it talks to itself, does not understand the answer and gives up.
    XEvent connect{};
    connect.xclient.type = ClientMessage;
    connect.xclient.window = window_;
    connect.xclient.message_type = connect_;
    connect.xclient.format = 32;
    connect.xclient.data.l[0] = static_cast<long>(window_);
    XSendEvent(display, window_, False, NoEventMask, &connect);
    XFlush(display);
}

std::vector<::Window> AnswerDeadline::askingWindows() {
    Display* display = wakeConnection_->display();
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, wakeConnection_->rootWindow(), &root, &parent, &children, &count)) return {};
    XOwned<::Window> owned(children);
    // Xlib's own kind: a top-level window of the waiting connection, 1 x 1 with a border of 1.
    std::vector<::Window> asking;
    for (unsigned i = 0; i < count; ++i) {
        if ((children[i] & ~ownIdMask_) != ownIds_ || children[i] == window_) continue;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        if (XGetGeometry(display, children[i], &root, &x, &y, &width, &height, &border, &depth) && width == 1 &&
            height == 1 && border == 1) {
            asking.push_back(children[i]);
        }
    }
    return asking;
}

}  // namespace tixing::platform::window
