/*
 * Tells the window manager about a window in two ways: by properties written on the window itself,
 * and by client messages sent to the root window. Properties go through replaceProperty or Xlib's
 * own setters, and each write replaces the former value whole. Nothing is remembered between
 * calls, so the caller has to say whether the map was already requested where that decides the way
 * taken.
 */
#include "platform/window/x11/wm_protocol.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>

#include "platform/window/x11/x_handles.h"

namespace tixing::platform::window::wm {
namespace {

constexpr long motifHintsFunctions = 1L << 0;
constexpr long motifHintsDecorations = 1L << 1;
constexpr long motifFunctionMove = 1L << 2;
constexpr long motifFunctionMinimize = 1L << 3;
constexpr long motifFunctionClose = 1L << 5;
constexpr long netWmStateAdd = 1;

// Xlib takes format 32 data as an array of long, even where long has 64 bits, so values must then
// be long or Atom, never a 32-bit type. The count is in elements, not bytes.
template <typename Value>
void replaceProperty(XConnection& x, ::Window window, const char* property, Atom type, int format, const Value* values,
                     int count) {
    XChangeProperty(x.display(), window, x.atom(property), type, format, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

}  // namespace

void announce(XConnection& x, ::Window window) {
    XClassHint classHint{const_cast<char*>("tixing"), const_cast<char*>("Tixing")};
    XSetClassHint(x.display(), window, &classHint);
    long pid = getpid();
    replaceProperty(x, window, "_NET_WM_PID", XA_CARDINAL, 32, &pid, 1);
    Atom deleteWindow = x.atom("WM_DELETE_WINDOW");
    XSetWMProtocols(x.display(), window, &deleteWindow, 1);
}

// The first field says which of the others count; here functions and decorations do. The functions
// leave out resizing and maximizing, whether or not there is a border.
void setBorderless(XConnection& x, ::Window window, bool borderless) {
    // flags, functions, decorations, input mode, status
    long hints[5] = {motifHintsFunctions | motifHintsDecorations,
                     motifFunctionMove | motifFunctionMinimize | motifFunctionClose, borderless ? 0 : 1, 0, 0};
    Atom type = x.atom("_MOTIF_WM_HINTS");
    replaceProperty(x, window, "_MOTIF_WM_HINTS", type, 32, hints, 5);
}

void setFixedGeometry(XConnection& x, ::Window window, Rect rect) {
    XOwned<XSizeHints> hints(XAllocSizeHints());
    if (!hints) return;
    hints->flags = USPosition | USSize | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    hints->x = rect.x;
    hints->y = rect.y;
    // Equal minimum and maximum sizes keep the user from resizing the window.
    hints->width = hints->min_width = hints->max_width = rect.width;
    hints->height = hints->min_height = hints->max_height = rect.height;
    // The position is that of the window itself, not of the frame put around it.
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(x.display(), window, hints.get());
}

void setTakesKeyboard(XConnection& x, ::Window window, bool takesKeyboard) {
    XOwned<XWMHints> hints(XAllocWMHints());
    if (!hints) return;
    hints->flags = InputHint;
    hints->input = takesKeyboard ? True : False;
    XSetWMHints(x.display(), window, hints.get());
}

void setOpacity(XConnection& x, ::Window window, double opacity) {
    // Opacity must lie between 0 and 1, as nothing here clamps it. It is scaled to 32 bits and
    // truncated: 0.5 gives 0x7FFFFFFF.
    long value = static_cast<long>(opacity * 0xFFFFFFFFu);
    replaceProperty(x, window, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL, 32, &value, 1);
}

// Before the map the property is written directly, which drops any other state listed in it.
// Afterwards the window manager owns the property, so it is asked to add this one state and leave
// the rest.
void setStayOnTop(XConnection& x, ::Window window, bool mapRequested) {
    Atom above = x.atom("_NET_WM_STATE_ABOVE");
    if (!mapRequested) {
        replaceProperty(x, window, "_NET_WM_STATE", XA_ATOM, 32, &above, 1);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.atom("_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = netWmStateAdd;
    event.xclient.data.l[1] = static_cast<long>(above);
    event.xclient.data.l[3] = 1;  // a normal application
    // The event goes to the root with these masks because a window manager selects them there.
    XSendEvent(x.display(), x.rootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void requestActivation(XConnection& x, ::Window window, Time requestedAt) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // a normal application
    // The time of the user's action lets the window manager refuse a request older than the latest
    // activity elsewhere.
    event.xclient.data.l[1] = static_cast<long>(requestedAt);
    XSendEvent(x.display(), x.rootWindow(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void setIcon(XConnection& x, ::Window window, const std::vector<long>& cardinals) {
    replaceProperty(x, window, "_NET_WM_ICON", XA_CARDINAL, 32, cardinals.data(), static_cast<int>(cardinals.size()));
}

void setTitle(XConnection& x, ::Window window, std::string_view utf8) {
    std::string title(utf8);
    replaceProperty(x, window, "_NET_WM_NAME", x.atom("UTF8_STRING"), 8, title.data(), static_cast<int>(title.size()));
    char* list[] = {title.data()};
    XTextProperty property;
    // A positive result counts characters that could not be converted; the property is still
    // filled in then, and its value must be freed. Only negative results are failures, and those
    // leave just the UTF-8 name set above.
    if (Xutf8TextListToTextProperty(x.display(), list, 1, XStdICCTextStyle, &property) >= Success) {
        XOwned<unsigned char> value(property.value);
        XSetWMName(x.display(), window, &property);
    }
}

}  // namespace tixing::platform::window::wm
