#include "platform/window/answer_deadline.h"

#include <stdexcept>
#include <utility>

namespace tixing::platform::window {
namespace {

thread_local const AnswerDeadline* waitingHere = nullptr;  // the outermost Scope's

}  // namespace

AnswerDeadline::AnswerDeadline(Display* display, ::Window window, std::chrono::milliseconds limit)
    : display_(display),
      displayName_(DisplayString(display)),
      window_(window),
      protocol_(XInternAtom(display, "_XIM_PROTOCOL", False)),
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
        // One wake-up per call; the call ends once Xlib has read it.
        changed_.wait(lock, stop, [&] { return depth_ == 0 || call_ != call; });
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
    // A protocol message "in a property" that names a property the window does not have: Xlib, which
    // accepts such a message on any window while it waits, finds nothing there and gives up the call.
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = window_;
    wake.xclient.message_type = protocol_;
    wake.xclient.format = 32;
    wake.xclient.data.l[0] = 0;
    wake.xclient.data.l[1] = static_cast<long>(protocol_);
    XSendEvent(wakeConnection_->display(), window_, False, NoEventMask, &wake);
    XFlush(wakeConnection_->display());
}

}  // namespace tixing::platform::window
