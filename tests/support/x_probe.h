#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// A test's own view of the X server: a second connection that looks at windows from outside, the
// way a window manager or the user would, and synthesises input with XTest.
namespace tixing::testing {

using namespace std::chrono_literals;

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Geometry& g) {
        return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
    }
};

// For what no X event tells of (a process, a file, a pixel, the program's own threads): checks
// condition every few milliseconds until it holds or the deadline passes; true if it held. What
// the server announces is waited for with XProbe::waitFor instead.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 5s);

// A client window's own top-left on the screen and its size; all 0 once it has gone.
Geometry geometryOf(Display* display, Window window);
// What the window manager puts around a client window, measured on the screen: the outermost of
// its windows that hold the client, border included. The client's own geometry when unframed.
Geometry outerFrameOf(Display* display, Window client);
// The two halves of that: the outermost window that holds the client (the client itself when
// unframed, None once it has gone), and a top-level window's rectangle, border included. Each window
// found holding the client is handed to beforeClimbing before its own parent is asked for: a
// listener selected there hears of any reparenting the climb could not see.
Window outermostFrameOf(Display* display, Window client, const std::function<void(Window)>& beforeClimbing = {});
Geometry outerGeometryOf(Display* display, Window topLevel);

class XProbe {
public:
    // On the display DISPLAY names, or on the one named.
    explicit XProbe(const char* displayName = nullptr);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    Display* display() const { return display_; }
    int screenWidth() const;
    int screenHeight() const;

    // The client windows the window manager manages (_NET_CLIENT_LIST), in mapping order; without a
    // window manager, the root's children that are not override-redirect.
    std::vector<Window> managedWindows();
    // Those of a process, by _NET_WM_PID.
    std::vector<Window> windowsOf(int pid);
    // The viewable override-redirect windows right below the root: menus and the like.
    std::vector<Window> overrideRedirectWindows();

    // The window manager's frame around a client window: new for every window it manages, even when
    // a later connection is handed the same client window id again. None once the window has gone.
    Window frameOf(Window client);
    Geometry outerFrame(Window client);  // outerFrameOf this probe's display

    // The client window's own top-left on the screen and its size.
    Geometry geometry(Window window);
    bool viewable(Window window);
    // What the screen shows at a point, as 0xRRGGBB.
    unsigned long screenPixel(int x, int y);

    std::string title(Window window);  // _NET_WM_NAME
    std::vector<long> cardinals(Window window, const char* property, const char* type = "CARDINAL");
    std::vector<std::string> atomNames(Window window, const char* property);
    std::optional<XSizeHints> normalHints(Window window);

    // Input, through XTest; every call ends with a round trip, so the server has taken it.
    void movePointer(int x, int y);
    void press(unsigned button);
    void release(unsigned button);
    void click(unsigned button, int x, int y);
    // One step of the wheel (Button4 up, Button5 down), where the pointer is; it need not be free,
    // as when a menu holds it.
    void wheel(unsigned button);
    void key(const char* keysymName, const char* modifierKeysymName = nullptr);
    // Types text, Chinese included: characters the keyboard lacks need a key from tests/typed-characters.txt.
    void type(const std::string& utf8);

    // Takes a selection ("CLIPBOARD", "PRIMARY") away from its owner, so that a later owner is seen.
    void clearSelection(const char* selection);
    // The text a new owner of the selection gives as UTF8_STRING, once some other client owns it;
    // none owning it within the deadline is a failure of the test unless it need not be owned.
    std::optional<std::string> selectionText(const char* selection, std::chrono::milliseconds deadline = 3s,
                                             bool mustBeOwned = true);

    // Whether some other client holds the pointer in a grab, as a posted menu does.
    bool pointerHeldByAnother();

    // Asks the window manager to close the window, as its title bar's close button does.
    void closeByWindowManager(Window window);
    // Asks the window manager to bring the window to the front, as a task bar does when it is
    // clicked; true once the window manager reports it active, false if it does not within 5 s (a
    // window that takes no keyboard may stay inactive).
    bool activateByWindowManager(Window window);

    void sync();

    // Checks condition each time the server tells of a change to the screen's windows (one mapped,
    // unmapped, moved or destroyed, a property of the root or of a managed window changed) until it
    // holds; true if it did. Past the deadline it fails the test there, naming what it waited for.
    // Conditions no event tells of (the pointer's grab, a pixel) are checked again at least every
    // recheck.
    bool waitFor(const std::string& what, const std::function<bool()>& condition,
                 std::chrono::milliseconds deadline = 5s, std::chrono::milliseconds recheck = 100ms);
    // waitFor without the failure, for a caller that asks whether something happened: a wait for
    // what must not happen, or one whose caller names what it missed.
    bool heard(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
               std::chrono::milliseconds recheck = 100ms);

private:
    // Listens to the root and to every window it manages, so that waitFor hears of their changes.
    void listenToWindows();

    void waitUntilClickDelivered(bool untilPointerFree);
    // A client message to the window manager about a window: an EWMH request with its first two data words.
    void askWindowManager(Window window, const char* message, long first, long second);

    Display* display_;
    Window selectionWindow_;
    std::vector<Window> listenedTo_;
};

// Saves a screenshot of the whole screen for a person to look at: of the display DISPLAY names, or of the one named.
void saveScreenshot(const std::string& name, const char* displayName = nullptr);

}  // namespace tixing::testing
