#include "platform/window/x11/window_manager_link.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <string>

#include "platform/window/x11/x_handles.h"

namespace tixing::platform::window {
namespace {

using Clock = std::chrono::steady_clock;

// The window manager answers a request for the frame extents once it has dealt with what came before
// it, the new decorations included; one that does not answer is given this long.
constexpr std::chrono::milliseconds titleBarWait{1500};
// ICCCM has the window manager mark a withdrawn window so before it may be mapped again; one that
// does not is not waited on for longer than this.
constexpr std::chrono::milliseconds withdrawWait{1000};

}  // namespace

WindowManagerLink::WindowManagerLink(XConnection& x, ::Window window, std::function<Point()> place,
                                     std::function<void()> restate)
    : x_(x), window_(window), place_(std::move(place)), restate_(std::move(restate)) {}

void WindowManagerLink::mapRequested() {
    if (stage_ == Stage::unmapped) stage_ = Stage::awaitingManage;
}

void WindowManagerLink::whenManaged(std::function<void()> change) {
    if (stage_ == Stage::unmapped || stage_ == Stage::managed) {
        change();
    } else {
        queued_.push_back(std::move(change));
    }
}

void WindowManagerLink::expectTitleBar(const std::function<void()>& change) {
    // Whether a window manager runs at all is asked only if no title bar comes: most draw one at once.
    if (stage_ != Stage::managed || mappedAgain_) {
        change();
        return;
    }
    // Measured before the change: a window manager quick to redraw may have put the title bar up
    // before a look taken after it, which would then see none come.
    frameAboveBefore_ = frameAbove();
    answersAwaited_ = 2;
    change();
    due_ = Clock::now() + titleBarWait;
    // The answer comes only once the window manager has taken the new hints, or ignored them.
    requestFrameExtents();
}

void WindowManagerLink::handle(const XEvent& event) {
    switch (event.type) {
    case MapNotify:
        mapNotified_ = true;
        checkManaged();
        break;
    case UnmapNotify: mapNotified_ = false; break;
    case PropertyNotify:
        if (event.xproperty.atom == x_.atom("WM_STATE")) {
            if (stage_ == Stage::awaitingManage) checkManaged();
            if (stage_ == Stage::withdrawing) {
                auto state = wmState();
                if (!state || *state == WithdrawnState) mapAgain();
            }
        } else if (event.xproperty.atom == x_.atom("_NET_FRAME_EXTENTS")) {
            if (awaitingTitleBar()) {
                checkTitleBar(Look::answer);
            } else if (stage_ == Stage::managed && placeAttemptsLeft_ > 0) {
                tryToPlace(true);
            }
        }
        break;
    case ConfigureNotify:
        if (awaitingTitleBar()) checkTitleBar(Look::change);
        break;
    case ReparentNotify:
        framed_ = event.xreparent.parent != x_.rootWindow();
        if (awaitingTitleBar()) checkTitleBar(Look::change);
        if (stage_ == Stage::withdrawing && !framed_) {
            // A window manager that leaves WM_STATE alone still hands a withdrawn window back to the root.
            mapAgain();
        } else if (stage_ == Stage::awaitingManage && !framed_) {
            // One that ended before it marked the window managed hands it back too, perhaps to none.
            checkManaged();
        }
        break;
    default: break;
    }
}

void WindowManagerLink::timedOut(Clock::time_point now) {
    if (!due_ || now < *due_) return;
    if (awaitingTitleBar()) {
        checkTitleBar(Look::deadline);
    } else if (stage_ == Stage::withdrawing) {
        mapAgain();
    } else {
        due_.reset();
    }
}

void WindowManagerLink::checkManaged() {
    if (stage_ != Stage::awaitingManage || !mapNotified_) return;
    auto state = wmState();
    // A window in a frame has a window manager, which marks it managed in a moment if it has not yet.
    if (state == NormalState || (!state && !framed_ && !windowManagerRuns())) becomeManaged();
}

void WindowManagerLink::becomeManaged() {
    stage_ = Stage::managed;
    auto changes = std::move(queued_);
    queued_.clear();
    for (auto& change : changes) change();
    // A window about to be redecorated is placed once its new frame is up.
    if (!awaitingTitleBar()) placeWhereWanted();
}

void WindowManagerLink::placeWhereWanted() {
    placeAttemptsLeft_ = 4;
    tryToPlace(false);
}

void WindowManagerLink::tryToPlace(bool settled) {
    // Some window managers (i3) put a floating window's frame, not the window, where the window asked
    // to be; asked again, they move the window itself there, though a redraw of their own still under
    // way may put it back. So the place is looked at again once the window manager has dealt with all
    // it was asked before; one that insists is not asked for ever.
    Point wanted = place_();
    Point at = screenPosition();
    const bool there = at.x == wanted.x && at.y == wanted.y;
    if ((there && settled) || placeAttemptsLeft_ <= 0) {
        placeAttemptsLeft_ = 0;
        return;
    }
    --placeAttemptsLeft_;
    if (!there) XMoveWindow(x_.display(), window_, wanted.x, wanted.y);
    requestFrameExtents();
}

void WindowManagerLink::requestFrameExtents() {
    // A round trip through the window manager: it writes _NET_FRAME_EXTENTS in answer once it has
    // dealt with every request and change that came before.
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window_;
    request.xclient.message_type = x_.atom("_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(x_.display(), x_.rootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

bool WindowManagerLink::awaitingTitleBar() const { return stage_ == Stage::managed && due_.has_value(); }

void WindowManagerLink::checkTitleBar(Look look) {
    const int above = frameAbove();
    if (above > frameAboveBefore_) {
        due_.reset();
        // Whether the frame grew around the window or came where the window stood (see the class
        // comment), the window itself goes back where it is wanted.
        placeWhereWanted();
    } else if (look == Look::answer && --answersAwaited_ > 0) {
        // i3 answers before it redraws the frame, which it has done by the time it answers again.
        requestFrameExtents();
    } else if (look != Look::change) {
        due_.reset();
        // Only a window manager writes the frame extents, so an answer tells that one runs; silence
        // does not. With none no title bar comes, and mapping again would only blink the window.
        if (look == Look::answer || windowManagerRuns()) {
            withdrawAndMapAgain();
        } else {
            placeWhereWanted();
        }
    }
}

void WindowManagerLink::withdrawAndMapAgain() {
    mappedAgain_ = true;
    stage_ = Stage::withdrawing;
    due_ = Clock::now() + withdrawWait;
    XWithdrawWindow(x_.display(), window_, x_.screen());
}

void WindowManagerLink::mapAgain() {
    due_.reset();
    stage_ = Stage::awaitingManage;
    // The window manager drops a withdrawn window's _NET_WM_STATE; the map takes it from the property.
    restate_();
    Point wanted = place_();
    XMoveWindow(x_.display(), window_, wanted.x, wanted.y);
    XMapWindow(x_.display(), window_);
}

bool WindowManagerLink::windowManagerRuns() {
    Display* display = x_.display();
    std::string selection = "WM_S" + std::to_string(x_.screen());
    if (XGetSelectionOwner(display, x_.atom(selection.c_str())) != None) return true;
    // The root names a window of the window manager's that names itself the same way; a window
    // manager that crashed left the root's property behind, naming a window that is gone (a lookup
    // on it fails, quietly: a harmless race for the error handler) or someone else's.
    const auto check = supportingCheck(x_.rootWindow());
    return check && supportingCheck(*check) == check;
}

std::optional<::Window> WindowManagerLink::supportingCheck(::Window on) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(x_.display(), on, x_.atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &raw);
    XOwned<unsigned char> data(raw);
    if (status != Success || !data || type != XA_WINDOW || format != 32 || count != 1) return std::nullopt;
    return static_cast<::Window>(reinterpret_cast<const unsigned long*>(data.get())[0]);
}

std::optional<long> WindowManagerLink::wmState() {
    const Atom wmState = x_.atom("WM_STATE");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    const int status =
        XGetWindowProperty(x_.display(), window_, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &raw);
    XOwned<unsigned char> data(raw);
    if (status != Success || !data || format != 32 || count < 1) return std::nullopt;
    return reinterpret_cast<const long*>(data.get())[0];
}

int WindowManagerLink::frameAbove() {
    if (!framed_) return 0;  // nothing holds the window: known without a round trip
    // The outermost of the window manager's windows that hold ours is its frame.
    ::Window outer = window_;
    while (true) {
        ::Window root = None, parent = None;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x_.display(), outer, &root, &parent, &children, &count)) return 0;
        XOwned<::Window> childList(children);
        if (parent == None || parent == root) break;
        outer = parent;
    }
    XWindowAttributes frame{};
    if (outer == window_ || !XGetWindowAttributes(x_.display(), outer, &frame)) return 0;
    return screenPosition().y - frame.y;
}

Point WindowManagerLink::screenPosition() {
    int x = 0, y = 0;
    ::Window child = None;
    XTranslateCoordinates(x_.display(), window_, x_.rootWindow(), 0, 0, &x, &y, &child);
    return {x, y};
}

}  // namespace tixing::platform::window
