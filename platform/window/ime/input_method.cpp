#include "platform/window/ime/input_method.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>
#include <utility>

#include "platform/utf8.h"
#include "platform/window/x11/x_handles.h"

namespace tixing::platform::window {
namespace {

// Over-the-spot first, so that an input method that can draws its preedit where the caret is; then
// styles where it draws in a window of its own, or not at all (Xlib's built-in compose method).
constexpr XIMStyle preferredStyles[] = {
    XIMPreeditPosition | XIMStatusNothing, XIMPreeditNothing | XIMStatusNothing, XIMPreeditNothing | XIMStatusNone,
    XIMPreeditNone | XIMStatusNothing,     XIMPreeditNone | XIMStatusNone,
};

// The nested list that carries a spot location to the input method.
class SpotList {
public:
    explicit SpotList(Point point)
        : spot_{static_cast<short>(point.x), static_cast<short>(point.y)},
          list_(XVaCreateNestedList(0, XNSpotLocation, &spot_, nullptr)) {}
    SpotList(const SpotList&) = delete;  // the list points into this very object
    SpotList& operator=(const SpotList&) = delete;
    XVaNestedList get() const { return list_.get(); }

private:
    XPoint spot_;
    XOwned<void> list_;
};

XIMStyle chooseStyle(XIM im) {
    XIMStyles* offered = nullptr;
    if (XGetIMValues(im, XNQueryInputStyle, &offered, nullptr) != nullptr || !offered) return 0;
    XOwned<XIMStyles> owned(offered);
    for (XIMStyle wanted : preferredStyles) {
        for (unsigned short i = 0; i < offered->count_styles; ++i) {
            if (offered->supported_styles[i] == wanted) return wanted;
        }
    }
    return 0;
}

// The windows of the input-method servers running now, one of which Xlib has just connected to.
std::vector<::Window> serverWindows(XConnection& connection) {
    std::vector<::Window> windows;
    for (const RunningServer& server : runningServers(connection)) windows.push_back(server.owner);
    return windows;
}

// The character a keysym types, or 0. Latin-1 keysyms are their own code points and keysyms from
// 0x01000000 carry one directly, which is how xdotool and input-method-less layouts type the rest
// of Unicode; the keypad types its ASCII counterparts.
char32_t characterOf(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<char32_t>(keysym);
    if (keysym >= 0x01000000 && keysym <= 0x0110FFFF) return static_cast<char32_t>(keysym - 0x01000000);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<char32_t>('0' + (keysym - XK_KP_0));
    switch (keysym) {
    case XK_KP_Space: return ' ';
    case XK_KP_Equal: return '=';
    case XK_KP_Multiply: return '*';
    case XK_KP_Add: return '+';
    case XK_KP_Separator: return ',';
    case XK_KP_Subtract: return '-';
    case XK_KP_Decimal: return '.';
    case XK_KP_Divide: return '/';
    default: return 0;
    }
}

}  // namespace

// A healthy server answers within milliseconds, but not while it loads an engine: fcitx5 reads its
// pinyin dictionaries when a context is first focused, before it answers anything else, and on a
// busy machine that takes over 300 ms. A server dropped here is not asked again, so only one that
// has not answered for this long is taken as stopped.
constexpr std::chrono::milliseconds answerLimit{2000};

InputMethod::InputMethod(XConnection& connection, ::Window window)
    : connection_(connection),
      window_(window),
      deadline_(connection.display(), window, answerLimit),
      watch_(connection, window) {
    if (watch_.serverListed(connection_) || !open()) watch_.await(true);
}

InputMethod::~InputMethod() { close(); }

void InputMethod::close() {
    if (!im_) return;
    if (connection_.lost()) {
        // Each of Xlib's input-method calls may wait for the server's answer, and on a lost connection
        // Xlib waits by spinning for ever. What it allocated stays on its own list of open methods.
        (void)ic_.release();
        (void)im_.release();
        return;
    }
    // XDestroyIC and XCloseIM each wait for the server's reply; a server that is stopped, or ending
    // with the session as we are, never sends it.
    hangUp();
    // Still open only when it is Xlib's own method, which closes without asking anyone.
    ic_.reset();
    im_.reset();
}

void InputMethod::hangUp() {
    // Told that the server's window is gone, Xlib frees the context and the method at once without a
    // word to the server, which learns of it from the window of ours that Xlib destroys.
    hangingUp_ = true;
    // A copy: the method's end, which this brings, clears the list.
    const std::vector<::Window> servers = servers_;
    for (::Window server : servers) {
        if (!im_) break;
        XEvent gone{};
        gone.xdestroywindow.type = DestroyNotify;
        gone.xdestroywindow.display = connection_.display();
        gone.xdestroywindow.event = server;
        gone.xdestroywindow.window = server;
        XFilterEvent(&gone, None);
    }
    servers_.clear();
    hangingUp_ = false;
}

void InputMethod::dropIfUnanswered() {
    // Not asked whether it is back, which would mean waiting on it again: the window types without it
    // until a server registers anew, as a restarted one does.
    if (!deadline_.takeCutShort()) return;
    std::vector<::Window> left = servers_;
    hangUp();
    watch_.await(false, std::move(left));
}

bool InputMethod::open() {
    bool opened = false;
    {
        AnswerDeadline::Scope answering(deadline_);
        im_.reset(XOpenIM(connection_.display(), nullptr, nullptr, nullptr));
        if (im_) {
            servers_ = serverWindows(connection_);
            XIMCallback destroyed{reinterpret_cast<XPointer>(this), &InputMethod::onImDestroyed};
            XSetIMValues(im_.get(), XNDestroyCallback, &destroyed, nullptr);
            // A server that did not answer in time is asked nothing more, each question being another wait.
            opened = !deadline_.cutShort() && createContext();
        }
    }
    if (opened) return true;
    close();
    // A wait cut short here is no word on the method opened next, which would be dropped for it at
    // its first answer.
    (void)deadline_.takeCutShort();
    return false;
}

bool InputMethod::createContext() {
    XIMStyle style = chooseStyle(im_.get());
    if (style == 0 || deadline_.cutShort()) return false;
    XICCallback destroyed{reinterpret_cast<XPointer>(this), &InputMethod::onIcDestroyed};
    if (style & XIMPreeditPosition) {
        SpotList spot(spot_);
        ic_.reset(XCreateIC(im_.get(), XNInputStyle, style, XNClientWindow, window_, XNFocusWindow, window_,
                            XNDestroyCallback, &destroyed, XNPreeditAttributes, spot.get(), nullptr));
        // Some input methods offer over-the-spot yet want a font set we do not have; they all serve
        // the next style, in which they place their own window.
        if (!ic_) style = XIMPreeditNothing | XIMStatusNothing;
    }
    if (!ic_ && !deadline_.cutShort()) {
        ic_.reset(XCreateIC(im_.get(), XNInputStyle, style, XNClientWindow, window_, XNFocusWindow, window_,
                            XNDestroyCallback, &destroyed, nullptr));
    }
    if (!ic_ || deadline_.cutShort()) return false;

    // The window selected its own events before the context existed; an input method that needs
    // more (key releases, say) gets them added here.
    long needed = eventMask();
    XWindowAttributes attributes;
    if (needed && XGetWindowAttributes(connection_.display(), window_, &attributes) &&
        (attributes.your_event_mask & needed) != needed) {
        XSelectInput(connection_.display(), window_, attributes.your_event_mask | needed);
    }
    if (focused_) XSetICFocus(ic_.get());
    sendSpot();
    return true;
}

bool InputMethod::usable() const { return ic_ && !connection_.lost(); }

long InputMethod::eventMask() const {
    if (!usable()) return 0;
    unsigned long mask = 0;
    AnswerDeadline::Scope answering(deadline_);
    if (XGetICValues(ic_.get(), XNFilterEvents, &mask, nullptr) != nullptr) return 0;
    return static_cast<long>(mask);
}

bool InputMethod::filter(XEvent& event) {
    if (connection_.lost()) return false;
    if (watch_.answered(event)) {
        // Refused, or cut short: asked again only once a server registers anew, since asking again
        // at once would be refused again at once.
        if (!im_ && !open()) watch_.await(false);
        return true;
    }
    bool taken = false;
    {
        // A key goes to the server, which may be asked to answer at once.
        AnswerDeadline::Scope answering(deadline_);
        // Also for events of other windows: Xlib talks to the server through a window of its own.
        taken = XFilterEvent(&event, None);
    }
    dropIfUnanswered();
    return taken;
}

KeyEvent InputMethod::translate(XKeyEvent& event) {
    if (!usable() || event.type != KeyPress) return translatePlainly(event);
    KeyEvent key;
    key.modifiers = event.state;
    key.time = event.time;
    char buffer[64];
    KeySym keysym = NoSymbol;
    Status status = XLookupNone;
    int length = Xutf8LookupString(ic_.get(), &event, buffer, sizeof buffer, &keysym, &status);
    if (status == XBufferOverflow) {
        // A long commit from the input method; asked again with the same event it comes whole.
        key.text.resize(static_cast<std::size_t>(length));
        length = Xutf8LookupString(ic_.get(), &event, key.text.data(), length, &keysym, &status);
        key.text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    } else if (length > 0) {
        key.text.assign(buffer, static_cast<std::size_t>(length));
    }
    if (status != XLookupChars && status != XLookupBoth) key.text.clear();
    if (status == XLookupKeySym || status == XLookupBoth) key.keysym = keysym;
    return key;
}

KeyEvent InputMethod::translatePlainly(XKeyEvent& event) const {
    KeyEvent key;
    key.modifiers = event.state;
    key.time = event.time;
    // XLookupString applies Shift, Caps Lock, Num Lock and the keyboard group to find the keysym;
    // its own text is Latin-1 only, so the character comes from the keysym instead.
    char latin1[8];
    XLookupString(&event, latin1, sizeof latin1, &key.keysym, nullptr);
    if (event.type != KeyPress) return key;
    if (char32_t character = characterOf(key.keysym)) utf8::append(key.text, character);
    return key;
}

void InputMethod::focusIn() {
    focused_ = true;
    if (usable()) XSetICFocus(ic_.get());
}

void InputMethod::focusOut() {
    focused_ = false;
    if (usable()) XUnsetICFocus(ic_.get());
}

void InputMethod::setSpot(Point windowPoint) {
    if (windowPoint == spot_) return;
    spot_ = windowPoint;
    sendSpot();
}

void InputMethod::windowMoved() { sendSpot(); }

void InputMethod::sendSpot() {
    if (!usable()) return;
    SpotList spot(spot_);
    {
        AnswerDeadline::Scope answering(deadline_);
        // Refused by input methods that place their window themselves; that is no fault.
        XSetICValues(ic_.get(), XNPreeditAttributes, spot.get(), nullptr);
    }
    dropIfUnanswered();
}

void InputMethod::onImDestroyed(XIM, XPointer self, XPointer) {
    auto* method = reinterpret_cast<InputMethod*>(self);
    // Xlib frees a dead input method and its contexts itself; closing them again would be a double free.
    (void)method->ic_.release();
    (void)method->im_.release();
    std::vector<::Window> left = std::exchange(method->servers_, {});
    // Hanging up is our choice, not the input method dying: nothing to wait for afterwards.
    if (!method->hangingUp_) method->watch_.await(false, std::move(left));
}

Bool InputMethod::onIcDestroyed(XIC, XPointer self, XPointer) {
    (void)reinterpret_cast<InputMethod*>(self)->ic_.release();
    return True;
}

}  // namespace tixing::platform::window
