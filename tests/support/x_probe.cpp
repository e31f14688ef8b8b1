// Before Xlib, whose None macro would break it.
#include <gtest/gtest.h>

#include "tests/support/x_probe.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/utf8.h"
#include "platform/window/x11/x_handles.h"
#include "tests/support/x_events.h"

namespace tixing::testing {

// The condition is tested before the clock, so it runs at least once even with a zero deadline,
// and once more after the last sleep.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

namespace {

// Windows come and go while the tests look at them; asking about one that has just gone is no error.
int ignoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

}  // namespace

XProbe::XProbe(const char* displayName) : display_(XOpenDisplay(displayName)) {
    // Xlib's default handler ends the process on any protocol error. The handler is shared by
    // every connection in the process, so this one covers them all.
    XSetErrorHandler(ignoreVanishedWindows);
    if (!display_) throw std::runtime_error("the tests need an X display: run them through ./test");
    // Never mapped; it exists so that clearSelection has a window to own a selection with.
    selectionWindow_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    // Changes to the root's properties, such as the client list, and windows coming, going or
    // moving below it then wake heard.
    XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask | SubstructureNotifyMask);
}

XProbe::~XProbe() { XCloseDisplay(display_); }

// Takes the selection for the probe's own window instead of leaving it without an owner.
// selectionText treats that window as no owner, so it then waits for another client to claim the
// selection.
void XProbe::clearSelection(const char* selection) {
    XSetSelectionOwner(display_, XInternAtom(display_, selection, False), selectionWindow_, CurrentTime);
    sync();
}

int XProbe::screenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XProbe::screenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

namespace {

struct PropertyData {
    unsigned char* data = nullptr;
    unsigned long count = 0;
    Atom type = None;
    int format = 0;
    platform::window::XOwned<unsigned char> owned;  // takes data once it is read
};

// True means the property could be read, not that it holds anything: an existing but empty one
// passes with count 0. The length limit counts 32-bit units, so up to 4 MiB is read.
bool readProperty(Display* display, Window window, const char* name, Atom type, PropertyData& out) {
    unsigned long after = 0;
    Atom property = XInternAtom(display, name, False);
    const bool read = XGetWindowProperty(display, window, property, 0, 1 << 20, False, type, &out.type, &out.format,
                                         &out.count, &after, &out.data) == Success;
    // Taken over before the result is judged, so the data is freed on each path; the raw pointer
    // in out stays valid as long as out does.
    out.owned.reset(out.data);
    return read && out.data != nullptr;
}

}  // namespace

std::vector<Window> XProbe::managedWindows() {
    std::vector<Window> windows;
    PropertyData list;
    if (readProperty(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW, list)) {
        // Format-32 data arrives as an array of longs, the same width as a Window, so it can be
        // read as ids directly.
        auto* ids = reinterpret_cast<unsigned long*>(list.data);
        windows.assign(ids, ids + list.count);
        return windows;
    }
    // No window manager: every client window is a child of the root.
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &rootReturn, &parent, &children, &count)) return windows;
    platform::window::XOwned<Window> owned(children);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A child may vanish between the query and this call, which then returns zero and leaves
        // it out. Override-redirect windows, such as menus and tooltips, are not for a window
        // manager to manage, so they are skipped here too.
        if (XGetWindowAttributes(display_, children[i], &attributes) && !attributes.override_redirect) {
            windows.push_back(children[i]);
        }
    }
    return windows;
}

std::vector<Window> XProbe::windowsOf(int pid) {
    std::vector<Window> windows;
    for (Window window : managedWindows()) {
        auto pids = cardinals(window, "_NET_WM_PID");
        // A window that does not state its process id is left out, as it cannot be matched to any.
        if (!pids.empty() && pids[0] == pid) windows.push_back(window);
    }
    return windows;
}

// Looks at the root's direct children only, which is where such windows stay, since a window
// manager does not put them in frames. Those created but not on screen are left out.
std::vector<Window> XProbe::overrideRedirectWindows() {
    std::vector<Window> found;
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &rootReturn, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.override_redirect &&
            attributes.map_state == IsViewable) {
            found.push_back(children[i]);
        }
    }
    platform::window::XOwned<Window> owned(children);
    return found;
}

// Climbs one level only: the result is the root when the window has no frame, and None when the
// window has gone. outermostFrameOf goes all the way up.
Window XProbe::frameOf(Window client) {
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, client, &rootReturn, &parent, &children, &count)) return None;
    platform::window::XOwned<Window> owned(children);
    return parent;
}

// Climbs parent by parent until the next one is the root. With client in A, A in B and B in the
// root, it returns B; a client directly below the root is returned itself. None means that a
// window on the way vanished.
Window outermostFrameOf(Display* display, Window client, const std::function<void(Window)>& beforeClimbing) {
    Window outer = client;
    while (true) {
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, outer, &rootReturn, &parent, &children, &count)) return None;
        platform::window::XOwned<Window> owned(children);
        if (parent == None || parent == rootReturn) return outer;
        outer = parent;
        // Called before the new window's own parent is asked for, so a caller that selects events
        // on it here misses no reparenting that follows the query.
        if (beforeClimbing) beforeClimbing(outer);
    }
}

Geometry outerGeometryOf(Display* display, Window topLevel) {
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (topLevel == None || !XGetGeometry(display, topLevel, &root, &x, &y, &width, &height, &border, &depth)) return {};
    // The window's position is that of its border's outer corner.
    return {x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

Geometry outerFrameOf(Display* display, Window client) {
    return outerGeometryOf(display, outermostFrameOf(display, client));
}

// The attributes give a position relative to the parent, which may be a frame, so the window's
// origin is translated to root coordinates. Unlike outerGeometryOf, this measures the inside of
// the border. A window that has gone gives an empty geometry.
Geometry geometryOf(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

Geometry XProbe::outerFrame(Window client) { return outerFrameOf(display_, client); }

Geometry XProbe::geometry(Window window) { return geometryOf(display_, window); }

// IsViewable needs every ancestor to be mapped as well, so a mapped window inside an unmapped
// frame does not count.
bool XProbe::viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

unsigned long XProbe::screenPixel(int x, int y) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;  // the test display is 24-bit TrueColor
    XDestroyImage(image);
    return pixel;
}

std::string XProbe::title(Window window) {
    PropertyData name;
    if (!readProperty(display_, window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False), name)) return {};
    return std::string(reinterpret_cast<char*>(name.data), name.count);
}

std::vector<long> XProbe::cardinals(Window window, const char* property, const char* type) {
    PropertyData values;
    Atom typeAtom = XInternAtom(display_, type, False);
    // The cast to longs below holds for format 32 only; other formats give an empty result, as a
    // missing property does.
    if (!readProperty(display_, window, property, typeAtom, values) || values.format != 32) return {};
    auto* longs = reinterpret_cast<long*>(values.data);
    std::vector<long> result;
    // Xlib hands format-32 data over as longs, sign-extended; a CARDINAL is unsigned.
    for (unsigned long i = 0; i < values.count; ++i) result.push_back(longs[i] & 0xFFFFFFFFL);
    return result;
}

std::vector<std::string> XProbe::atomNames(Window window, const char* property) {
    std::vector<std::string> names;
    PropertyData values;
    if (!readProperty(display_, window, property, XA_ATOM, values)) return names;
    auto* atoms = reinterpret_cast<Atom*>(values.data);
    for (unsigned long i = 0; i < values.count; ++i) {
        platform::window::XOwned<char> name(XGetAtomName(display_, atoms[i]));
        if (name) names.emplace_back(name.get());
    }
    return names;
}

std::optional<XSizeHints> XProbe::normalHints(Window window) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display_, window, &hints, &supplied)) return std::nullopt;
    return hints;
}

void XProbe::sync() { XSync(display_, False); }

void XProbe::listenToWindows() {
    for (Window window : managedWindows()) {
        // Called on each look in heard, so windows that appeared since the last one are picked up,
        // while known ones cost no further request.
        if (std::find(listenedTo_.begin(), listenedTo_.end(), window) != listenedTo_.end()) continue;
        XSelectInput(display_, window, PropertyChangeMask | StructureNotifyMask);
        listenedTo_.push_back(window);
    }
}

// As heard, but running out of time also fails the current test, naming what was awaited. The test
// goes on, so callers must act on false themselves.
bool XProbe::waitFor(const std::string& what, const std::function<bool()>& condition,
                     std::chrono::milliseconds deadline, std::chrono::milliseconds recheck) {
    if (heard(condition, deadline, recheck)) return true;
    ADD_FAILURE() << "waited " << deadline.count() << " ms for " << what;
    return false;
}

bool XProbe::heard(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
                   std::chrono::milliseconds recheck) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        // What was heard before is spent; listening comes before the look, so that no change
        // after the look goes unheard.
        dropSentEvents(display_);
        listenToWindows();
        // Tested before the deadline, so the condition gets a last look after the final wait, and
        // a zero deadline still looks once.
        if (condition()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) break;
        // Any event on the connection brings the next look early. The recheck interval covers
        // conditions that no event announces, and the wait never runs past the deadline.
        waitForServer(display_, std::min(end, now + recheck));
    }
    return false;
}

// XTest input enters the server as if from the real device, so grabs and focus apply to it, unlike
// events sent with XSendEvent.
void XProbe::movePointer(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    sync();
}

void XProbe::press(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    sync();
}

void XProbe::release(unsigned button) {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    sync();
    // A right click may post a menu that keeps the pointer; any other click leaves it free.
    waitUntilClickDelivered(button != Button3);
}

// X reports a wheel notch as a press and release of a button. This does not wait for delivery as
// release does.
void XProbe::wheel(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    sync();
}

bool XProbe::pointerHeldByAnother() {
    int result = XGrabPointer(display_, DefaultRootWindow(display_), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                              CurrentTime);
    // A successful grab is given up at once; kept, it would take the pointer from the programs
    // under test.
    if (result == GrabSuccess) XUngrabPointer(display_, CurrentTime);
    sync();
    // Only a grab by another client counts; a pointer that is merely frozen gives false.
    return result == AlreadyGrabbed;
}

void XProbe::waitUntilClickDelivered(bool untilPointerFree) {
    // A window manager that focuses on click takes the press in a grab of its own and replays it to
    // the window when it is done; until then, keys typed next would overtake it. A grab of our own
    // fails for as long as that lasts: frozen while the press is held, already grabbed while the
    // window manager or the window still has it.
    // No event tells of a grab's end, so this one looks every few milliseconds.
    waitFor(
        "the click to reach its window",
        [&] {
            int result = XGrabPointer(display_, DefaultRootWindow(display_), False, 0, GrabModeAsync, GrabModeAsync,
                                      None, None, CurrentTime);
            if (result == GrabSuccess) XUngrabPointer(display_, CurrentTime);
            sync();
            // With untilPointerFree false, a pointer that another client has grabbed is enough,
            // since a menu may hold it for as long as it is open. Only a frozen one, whose press
            // is still undelivered, keeps the wait going.
            return result == GrabSuccess || (!untilPointerFree && result != GrabFrozen);
        },
        5s, 5ms);
}

void XProbe::click(unsigned button, int x, int y) {
    movePointer(x, y);
    press(button);
    release(button);
}

void XProbe::key(const char* keysymName, const char* modifierKeysymName) {
    // No key has code 0, so it can stand for no modifier.
    KeyCode modifier = modifierKeysymName ? XKeysymToKeycode(display_, XStringToKeysym(modifierKeysymName)) : 0;
    KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
    if (modifier) XTestFakeKeyEvent(display_, modifier, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    // Released after the key, so that the modifier is held for both the press and the release.
    if (modifier) XTestFakeKeyEvent(display_, modifier, False, CurrentTime);
    sync();
}

namespace {

std::u32string decodeUtf8(std::string_view text) {
    std::u32string decoded;
    while (auto character = platform::utf8::first(text)) {
        decoded.push_back(character->value);
        text.remove_prefix(character->length);
    }
    // The loop ends when no further character can be read. Bytes left over then mean malformed
    // input, while an empty text or one read to its end has none.
    if (!text.empty()) throw std::invalid_argument("typed text that is not UTF-8");
    return decoded;
}

}  // namespace

void XProbe::type(const std::string& utf8) {
    for (char32_t character : decodeUtf8(utf8)) {
        KeySym keysym = keysymOf(character);
        KeyCode code = XKeysymToKeycode(display_, keysym);
        // The key map must not change while a program reads keys: a program that looks a key up
        // only after the map has changed again loses the character. So characters the keyboard
        // lacks get their keys once, when the test display starts.
        if (code == 0)
            throw std::runtime_error(
                "a character the test display has no key for: add it to tests/typed-characters.txt");
        // The key's plain symbol is compared with the one wanted: "a" matches and is typed as it
        // is, while "A" is found on the same key, whose plain symbol is "a", so Shift is held.
        bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
        KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        sync();
    }
}

// Waits for an owner, then for its answer, each with the full deadline, so a call can take up to
// twice that long. A refusal gives nothing without failing the test; an owner that does not answer
// fails it.
std::optional<std::string> XProbe::selectionText(const char* selection, std::chrono::milliseconds deadline,
                                                 bool mustBeOwned) {
    Atom selectionAtom = XInternAtom(display_, selection, False);
    // No event tells another client of a selection's new owner without the XFixes extension.
    const auto owned = [&] {
        Window owner = XGetSelectionOwner(display_, selectionAtom);
        return owner != None && owner != selectionWindow_;
    };
    // Both forms wait alike; they differ in whether a missing owner fails the test or is just an
    // answer.
    if (mustBeOwned ? !waitFor(std::string("another client to own ") + selection, owned, deadline, 10ms)
                    : !heard(owned, deadline, 10ms)) {
        return std::nullopt;
    }
    // A new window for each request, so that a late answer to an earlier one is told apart by its
    // requestor and passed over.
    Window requestor = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    Atom property = XInternAtom(display_, "TIXING_PROBE", False);
    XConvertSelection(display_, selectionAtom, XInternAtom(display_, "UTF8_STRING", False), property, requestor,
                      CurrentTime);
    sync();
    std::optional<std::string> text;
    const auto end = std::chrono::steady_clock::now() + deadline;
    XEvent event;
    bool answered = false;
    while (!answered && waitForServer(display_, end)) {
        // Other events read here are dropped. That loses nothing for heard, which discards old
        // events and looks afresh.
        XNextEvent(display_, &event);
        answered = event.type == SelectionNotify && event.xselection.requestor == requestor;
    }
    if (!answered) {
        ADD_FAILURE() << "waited " << deadline.count() << " ms for the owner of " << selection << " to answer";
    } else {
        PropertyData data;
        // A property of None is the owner's refusal. The type is left open because an owner may
        // store its answer under another type than the one asked for.
        if (event.xselection.property != None &&
            readProperty(display_, requestor, "TIXING_PROBE", AnyPropertyType, data)) {
            text = std::string(reinterpret_cast<char*>(data.data), data.count);
        }
    }
    // The property holding the answer goes with the window.
    XDestroyWindow(display_, requestor);
    sync();
    return text;
}

void XProbe::askWindowManager(Window window, const char* message, long first, long second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    // Sent to the root with these masks, the message reaches the client that selected
    // SubstructureRedirect there, which is the window manager. The window it concerns is named
    // inside the event.
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    sync();
}

// As sent from a pager or the user's own tool (source 2), which the window manager obeys at once.
void XProbe::closeByWindowManager(Window window) { askWindowManager(window, "_NET_CLOSE_WINDOW", CurrentTime, 2); }

bool XProbe::activateByWindowManager(Window window) {
    // Here the source comes first and the time second, the reverse of _NET_CLOSE_WINDOW.
    askWindowManager(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    // The request itself brings no reply, so success is read from the root's _NET_ACTIVE_WINDOW. A
    // window manager that does not comply within 5 s gives false, without failing the test.
    return heard(
        [&] {
            PropertyData active;
            return readProperty(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW, active) &&
                   active.count == 1 && *reinterpret_cast<unsigned long*>(active.data) == window;
        },
        5s);
}

void saveScreenshot(const std::string& name, const char* displayName) {
    std::filesystem::path directory = std::filesystem::path(TIXING_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(directory);
    std::string display = displayName ? std::string("-display '") + displayName + "' " : "";
    std::string command =
        "import " + display + "-window root '" + (directory / (name + ".png")).string() + "' 2>/dev/null";
    // A screenshot is only an aid: with import absent or failing, its message is discarded and the
    // test goes on. A later one of the same name replaces the file.
    [[maybe_unused]] int status = std::system(command.c_str());
}

}  // namespace tixing::testing
