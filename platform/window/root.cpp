#include "platform/window/root.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

#include "platform/tasks.h"
#include "platform/window/x11/monitors.h"
#include "platform/window/x11/wm_protocol.h"

namespace tixing::platform::window {
namespace {

constexpr long rootEventMask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                               StructureNotifyMask | FocusChangeMask | PropertyChangeMask;

}  // namespace

Root::Root()
    : scale_(Scale::ofDisplay(x_.display())),
      dispatcher_(std::make_shared<Dispatcher>()),
      wakeOnStop_(platform::stopToken(), [dispatcher = dispatcher_.get()] { dispatcher->wake(); }) {
    Display* display = x_.display();
    monitor_ = window::primaryMonitor(display, x_.rootWindow());
    XSetWindowAttributes attributes{};
    attributes.background_pixel = background_.pixel();
    attributes.bit_gravity = NorthWestGravity;
    xWindow_ = XCreateWindow(display, x_.rootWindow(), 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWBitGravity, &attributes);
    wm::announce(x_, xWindow_);
    selections_ = std::make_unique<SelectionExchange>(x_, xWindow_);
    painter_ = std::make_unique<WindowPainter>(x_, xWindow_);
    windowManager_ = std::make_unique<WindowManagerLink>(
        x_, xWindow_, [this] { return placed_; },
        [this] {
            if (stayOnTop_) wm::setStayOnTop(x_, xWindow_, false);
        });
    // The input method's own events are added by it, once it is open.
    XSelectInput(display, xWindow_, rootEventMask);
}

Root::~Root() {
    dispatcher_->close();
    controls_.clear();
    selections_.reset();
    inputMethod_.reset();
    painter_.reset();
    if (xWindow_ != None) XDestroyWindow(x_.display(), xWindow_);
}

void Root::setBorderless(bool borderless) {
    windowManager_->whenManaged([this, borderless] {
        if (borderless) {
            wm::setBorderless(x_, xWindow_, true);
        } else {
            windowManager_->expectTitleBar([this] { wm::setBorderless(x_, xWindow_, false); });
        }
    });
}

void Root::setFixedGeometry(Rect rect) {
    wm::setFixedGeometry(x_, xWindow_, rect);
    XMoveResizeWindow(x_.display(), xWindow_, rect.x, rect.y, static_cast<unsigned>(std::max(rect.width, 1)),
                      static_cast<unsigned>(std::max(rect.height, 1)));
    position_ = placed_ = rect.topLeft();
    size_ = {std::max(rect.width, 1), std::max(rect.height, 1)};
    repaint();
}

void Root::setOpacity(double opacity) { wm::setOpacity(x_, xWindow_, opacity); }

void Root::setBackground(Color color) {
    background_ = color;
    XSetWindowBackground(x_.display(), xWindow_, color.pixel());
    repaint();
}

void Root::setStayOnTop() {
    stayOnTop_ = true;
    if (!windowManager_->mapWasRequested()) {
        wm::setStayOnTop(x_, xWindow_, false);
        return;
    }
    windowManager_->whenManaged([this] { wm::setStayOnTop(x_, xWindow_, true); });
}

void Root::setTitle(std::string_view utf8) { wm::setTitle(x_, xWindow_, utf8); }

void Root::setIcon(const std::vector<long>& cardinals) { wm::setIcon(x_, xWindow_, cardinals); }

void Root::bringToFront(Time requestedAt) {
    if (xWindow_ == None) return;
    // Without a window manager the raise is ours to make; with one it becomes a request to it.
    XRaiseWindow(x_.display(), xWindow_);
    wm::requestActivation(x_, xWindow_, requestedAt);
    XFlush(x_.display());
}

void Root::move(Point topLeft) {
    XMoveWindow(x_.display(), xWindow_, topLeft.x, topLeft.y);
    position_ = placed_ = topLeft;
}

void Root::destroy() {
    if (xWindow_ == None) return;
    dispatcher_->close();
    XDestroyWindow(x_.display(), xWindow_);
    XFlush(x_.display());
    xWindow_ = None;
    ended_ = true;
}

void Root::addCompanion(Companion& companion) { companions_.push_back(&companion); }

void Root::removeCompanion(Companion& companion) { std::erase(companions_, &companion); }

void Root::run() {
    if (xWindow_ == None) return;
    wm::setTakesKeyboard(x_, xWindow_, typable());
    XMapWindow(x_.display(), xWindow_);
    windowManager_->mapRequested();
    auto serving = [this] { return !ended_ && !x_.lost() && !platform::stopRequested(); };
    while (serving()) {
        while (serving() && XPending(x_.display()) > 0) {
            XEvent event;
            XNextEvent(x_.display(), &event);
            // Xlib's copy of the key map must follow every change (xdotool makes one for each
            // character it has no key for) before a key is looked up in it.
            if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
            try {
                handle(event);
            } catch (...) {
                // A failing handler must not take the window down with it.
            }
        }
        if (!serving()) break;
        windowManager_->timedOut(std::chrono::steady_clock::now());
        selections_->timedOut();
        if (inputMethod_) inputMethod_->timedOut(std::chrono::steady_clock::now());
        for (Companion* companion : companions_) {
            if (auto due = companion->deadline(); due && *due <= std::chrono::steady_clock::now()) {
                try {
                    companion->timedOut();
                } catch (...) {
                    // As for a failing handler.
                }
            }
        }
        if (needsPaint_ && mapped_) paint();
        XFlush(x_.display());
        if (inputMethodDue_ && !needsPaint_) openInputMethod();
        // Last before the wait, since any call on its connection may have read what it sent: what the
        // input method's server sent is handled here, and what it typed painted on the next turn.
        if (XEventsQueued(x_.display(), QueuedAlready) > 0 || (inputMethod_ && inputMethod_->takeEvents())) continue;
        waitForWork();
    }
    dispatcher_->close();
}

std::optional<std::chrono::steady_clock::time_point> Root::nextDeadline() const {
    auto next = windowManager_->deadline();
    if (auto due = selections_->deadline(); due && (!next || *due < *next)) next = due;
    if (inputMethod_) {
        if (auto due = inputMethod_->deadline(); due && (!next || *due < *next)) next = due;
    }
    for (const Companion* companion : companions_) {
        if (auto due = companion->deadline(); due && (!next || *due < *next)) next = due;
    }
    return next;
}

void Root::waitForWork() {
    // The input method's server is on a connection of its own; what it sends is read on the next turn.
    pollfd fds[3] = {{x_.fd(), POLLIN, 0}, {dispatcher_->wakeFd(), POLLIN, 0}, {-1, POLLIN, 0}};
    if (inputMethod_) fds[2].fd = inputMethod_->fd();
    int timeout = -1;
    if (auto due = nextDeadline()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    if (poll(fds, 3, timeout) <= 0) return;
    if (fds[0].revents & (POLLERR | POLLHUP)) {
        // Reading lets Xlib notice the broken connection and run its I/O error path.
        XEventsQueued(x_.display(), QueuedAfterReading);
    }
    if (fds[1].revents & POLLIN) dispatcher_->runQueued();
}

void Root::handle(XEvent& event) {
    if (event.xany.window != xWindow_) {
        if (selections_->handle(event)) return;
        for (Companion* companion : companions_) {
            if (companion->xWindow() == event.xany.window) {
                companion->handle(event);
                return;
            }
        }
        return;
    }
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) repaint();
        break;
    case ButtonPress: handleButtonPress(event.xbutton); break;
    case MotionNotify: handleMotion(event.xmotion); break;
    case ButtonRelease: handleButtonRelease(event.xbutton); break;
    case KeyPress:
    case KeyRelease: handleKey(event.xkey); break;
    case FocusIn:
        windowFocused_ = true;
        if (inputMethod_) inputMethod_->focusIn();
        repaint();
        break;
    case FocusOut:
        windowFocused_ = false;
        if (inputMethod_) inputMethod_->focusOut();
        repaint();
        break;
    case MapNotify:
        mapped_ = true;
        repaint();
        windowManager_->handle(event);
        // Not opened here: opening one costs more than drawing the whole window, and the window
        // should be seen first. The loop opens it right after the first frame.
        inputMethodDue_ = true;
        break;
    case UnmapNotify:
        mapped_ = false;
        windowManager_->handle(event);
        break;
    case ConfigureNotify:
        handleConfigure(event.xconfigure);
        windowManager_->handle(event);
        break;
    case ReparentNotify: windowManager_->handle(event); break;
    case PropertyNotify:
        windowManager_->handle(event);
        selections_->handle(event);
        break;
    case ClientMessage: handleClientMessage(event.xclient); break;
    case DestroyNotify:
        xWindow_ = None;
        ended_ = true;
        break;
    default: selections_->handle(event); break;
    }
}

void Root::handleConfigure(const XConfigureEvent& event) {
    // Only the window manager's synthetic notices are sure to be in screen coordinates: a real one is
    // relative to whatever parent the window has at that moment, a frame or the root. Every other
    // move is one the program asked for and already knows.
    if (event.send_event) position_ = {event.x, event.y};
    // Real or synthetic, a notice may follow a move on the screen (without a window manager only real
    // ones come), and the candidate window must follow it.
    if (inputMethod_) inputMethod_->windowMoved();
}

void Root::handleClientMessage(const XClientMessageEvent& event) {
    if (event.message_type == x_.atom("WM_PROTOCOLS") &&
        static_cast<Atom>(event.data.l[0]) == x_.atom("WM_DELETE_WINDOW")) {
        destroy();
    }
}

PointerEvent Root::pointerEvent(int screenX, int screenY, unsigned button, unsigned state, Time time) const {
    return {{screenX - position_.x, screenY - position_.y}, {screenX, screenY}, button, state, time};
}

Control* Root::controlAt(Point windowPoint) const {
    for (auto control = controls_.rbegin(); control != controls_.rend(); ++control) {
        if ((*control)->rect().contains(windowPoint)) return control->get();
    }
    return nullptr;
}

void Root::handleButtonPress(const XButtonEvent& event) {
    if (event.button > Button3) return;  // the wheel scrolls nothing here
    PointerEvent pointer = pointerEvent(event.x_root, event.y_root, event.button, event.state, event.time);
    // The pointer relative to the window as X saw it, so that a click lands where it was aimed even
    // while one of our own moves is still on its way.
    Control* control = controlAt({event.x, event.y});
    if (!pressed_) pressed_ = control;
    if (event.button == Button1) leftGesture_.pressed(pointer.screen);
    if (control) {
        PointerEvent local = pointer;
        local.window = {event.x, event.y};
        control->pointerPressed(local);
    }
    if (event.button == Button1 && leftPress_) leftPress_(pointer);
    if (event.button == Button3 && rightPress_) rightPress_(pointer);
}

void Root::handleMotion(XMotionEvent event) {
    // Only the newest position matters; skipping the queued ones keeps a drag from lagging behind.
    // Only those right behind this one, though: a motion taken from beyond a press or a release
    // would be seen before it, and a drag would begin before its press.
    XEvent newer;
    while (XEventsQueued(x_.display(), QueuedAlready) > 0) {
        XPeekEvent(x_.display(), &newer);
        if (newer.type != MotionNotify || newer.xmotion.window != xWindow_) break;
        XNextEvent(x_.display(), &newer);
        event = newer.xmotion;
    }
    PointerEvent pointer = pointerEvent(event.x_root, event.y_root, 0, event.state, event.time);
    const bool leftHeld = event.state & Button1Mask;
    // A press that has turned into a drag of the window is no longer the control's: a button it
    // began on is not clicked by its release, a field it began on selects nothing.
    if (leftHeld && leftGesture_.moved(pointer.screen) && pressed_) {
        std::exchange(pressed_, nullptr)->pointerCancelled();
    }
    if (pressed_) {
        PointerEvent local = pointer;
        local.window = {event.x, event.y};
        pressed_->pointerMoved(local);
    }
    if (leftHeld && leftGesture_.dragging() && leftMotion_) leftMotion_(pointer);
}

void Root::handleButtonRelease(const XButtonEvent& event) {
    if (event.button > Button3) return;
    if (event.button == Button1) leftGesture_.released();
    if (pressed_) {
        PointerEvent local = pointerEvent(event.x_root, event.y_root, event.button, event.state, event.time);
        local.window = {event.x, event.y};
        pressed_->pointerReleased(local);
    }
    unsigned stillHeld = event.state & (Button1Mask | Button2Mask | Button3Mask) & ~(Button1Mask << (event.button - 1));
    if (!stillHeld) pressed_ = nullptr;
}

bool Root::typable() const {
    return std::any_of(controls_.begin(), controls_.end(), [](auto& control) { return control->acceptsFocus(); });
}

void Root::openInputMethod() {
    // Opening one costs a few milliseconds (the locale's Compose table is read, a connection made for
    // the server), so a window gets it only if it has a control to type into, and only once it has
    // been drawn.
    inputMethodDue_ = false;
    if (inputMethod_ || !typable()) return;
    inputMethod_ = std::make_unique<InputMethod>(x_, xWindow_, [this](const KeyEvent& key) { typed(key); });
    if (windowFocused_) inputMethod_->focusIn();
}

void Root::handleKey(const XKeyEvent& event) {
    // A key may come before the loop has opened the input method after the first frame.
    if (inputMethodDue_) openInputMethod();
    if (inputMethod_) inputMethod_->filterKey(event);  // without one nothing here takes keys
}

void Root::typed(const KeyEvent& key) {
    if (key.keysym == XK_Tab || key.keysym == XK_ISO_Left_Tab) {
        focusNext(key.keysym == XK_ISO_Left_Tab || (key.modifiers & ShiftMask));
        return;
    }
    if (focused_) focused_->keyPressed(key);
}

void Root::focusNext(bool backwards) {
    std::vector<Control*> focusable;
    for (auto& control : controls_) {
        if (control->acceptsFocus()) focusable.push_back(control.get());
    }
    if (focusable.empty()) return;
    auto current = std::find(focusable.begin(), focusable.end(), focused_);
    std::size_t index = current == focusable.end() ? 0 : static_cast<std::size_t>(current - focusable.begin());
    std::size_t count = focusable.size();
    if (current != focusable.end()) index = backwards ? (index + count - 1) % count : (index + 1) % count;
    focus(*focusable[index]);
}

void Root::focus(Control& control) {
    if (focused_ == &control) return;
    Control* previous = std::exchange(focused_, &control);
    if (previous) previous->focusChanged(false);
    control.focusChanged(true);
    repaint();
}

bool Root::hasFocus(const Control& control) const { return windowFocused_ && focused_ == &control; }

void Root::ownSelection(Selection which, std::string utf8, Time time) {
    selections_->own(which, std::move(utf8), time);
}

void Root::requestSelection(Selection which, Time time, std::function<void(std::string)> onText,
                            std::function<bool(std::string_view)> holdsEnough) {
    selections_->request(which, time, std::move(onText), std::move(holdsEnough));
}

void Root::setInputSpot(Point windowPoint) {
    if (inputMethod_) inputMethod_->setSpot(windowPoint);
}

void Root::paint() {
    needsPaint_ = false;
    painter_->paint(size_, [this](cairo_t* cr) {
        fillRect(cr, {0, 0, size_.width, size_.height}, background_);
        for (auto& control : controls_) {
            const Rect& rect = control->rect();
            cairo_save(cr);
            cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
            cairo_clip(cr);
            cairo_translate(cr, rect.x, rect.y);
            control->paint(cr);
            cairo_restore(cr);
        }
    });
}

}  // namespace tixing::platform::window
