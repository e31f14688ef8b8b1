#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/window/x11/window_manager_link.h"
#include "platform/window/x11/wm_protocol.h"
#include "platform/window/x11/x_connection.h"
#include "tests/support/private_display.h"

namespace tixing::platform::window {
namespace {

// How a window manager takes a window in and redecorates it, as the ones the program meets do.
struct Manner {
    bool frames = true;             // a window manager runs, and reparents each window into a frame
    bool zeroExtentsFirst = false;  // writes _NET_FRAME_EXTENTS of 0 before the frame is up (fluxbox)
    // Reparents the window with its event mask on it cleared, and marks it managed (WM_STATE) and
    // listens to it again only a step later (i3): a state request in between is lost.
    bool takesInTwoSteps = false;
    bool framePlacedAsAsked = false;      // puts the frame, not the window, where the window asked (i3)
    bool answersBeforeRedrawing = false;  // answers a request for the extents, adds the title bar a step later (i3)
    bool drawsTitleBarsLive = true;       // adds a title bar when the hints ask for one after the map
    bool staleCheck = false;  // none runs, but one that crashed left _NET_SUPPORTING_WM_CHECK on the root
};

constexpr int titleBar = 20;
constexpr int border = 1;

// One window manager on a connection of its own, played by the test a step at a time: it takes
// the map requests, moves and state requests of the display's windows, as Manner says.
class ScriptedWindowManager {
public:
    ScriptedWindowManager(const std::string& display, Manner manner) : x_(display.c_str()), manner_(manner) {
        Display* d = x_.display();
        if (manner.staleCheck) {
            // The check window of one that has gone, its id still named on the root.
            ::Window gone = XCreateSimpleWindow(d, x_.rootWindow(), 0, 0, 1, 1, 0, 0, 0);
            XDestroyWindow(d, gone);
            setWindowProperty(x_.rootWindow(), "_NET_SUPPORTING_WM_CHECK", gone);
        }
        if (!manner.frames) return;
        XSelectInput(d, x_.rootWindow(), SubstructureRedirectMask | SubstructureNotifyMask);
        check_ = XCreateSimpleWindow(d, x_.rootWindow(), -10, -10, 1, 1, 0, 0, 0);
        setWindowProperty(check_, "_NET_SUPPORTING_WM_CHECK", check_);
        setWindowProperty(x_.rootWindow(), "_NET_SUPPORTING_WM_CHECK", check_);
        XSetSelectionOwner(d, x_.atom("WM_S0"), check_, CurrentTime);
        XSync(d, False);
    }

    // Takes the steps left for later at the last call, then every event the server has sent it so
    // far; true if there was anything to do.
    bool serve() {
        auto steps = std::move(later_);
        later_.clear();
        bool any = !steps.empty();
        for (auto& step : steps) step();
        while (XPending(x_.display()) > 0) {
            XEvent event;
            XNextEvent(x_.display(), &event);
            handle(event);
            any = true;
        }
        return any;
    }

    int stateRequestsTaken() const { return stateRequestsTaken_; }
    int mapRequests() const { return mapRequests_; }
    XConnection& connection() { return x_; }

private:
    struct Framed {
        ::Window frame = None;
        int title = 0;
        bool taken = false;      // marked managed, and listened to
        bool redrawDue = false;  // a title bar asked for, to be added after the next answer
    };

    void handle(const XEvent& event) {
        switch (event.type) {
        case MapRequest: take(event.xmaprequest.window); break;
        case ConfigureRequest: configure(event.xconfigurerequest); break;
        case ClientMessage: message(event.xclient); break;
        case PropertyNotify:
            if (event.xproperty.atom == x_.atom("_MOTIF_WM_HINTS") && framed_.count(event.xproperty.window)) {
                hintsChanged(event.xproperty.window);
            }
            break;
        case UnmapNotify:
            // A withdrawal: the client's own unmap, or the synthetic one ICCCM has it send the root.
            if (framed_.count(event.xunmap.window)) release(event.xunmap.window);
            break;
        default: break;
        }
    }

    bool wantsTitleBar(::Window client) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(x_.display(), client, x_.atom("_MOTIF_WM_HINTS"), 0, 5, False, AnyPropertyType, &type,
                           &format, &count, &after, &data);
        const bool wants = !(data && count >= 3 && (reinterpret_cast<long*>(data)[0] & 2) &&
                             reinterpret_cast<long*>(data)[2] == 0);
        if (data) XFree(data);
        return wants;
    }

    void take(::Window client) {
        Display* d = x_.display();
        ++mapRequests_;
        if (manner_.zeroExtentsFirst) setExtents(client, 0);
        XWindowAttributes attributes{};
        XGetWindowAttributes(d, client, &attributes);
        Framed framed;
        framed.title = wantsTitleBar(client) ? titleBar : 0;
        const int above = framed.title + border;
        const int frameX = manner_.framePlacedAsAsked ? attributes.x : attributes.x - border;
        const int frameY = manner_.framePlacedAsAsked ? attributes.y : attributes.y - above;
        XSelectInput(d, client, NoEventMask);
        framed.frame = XCreateSimpleWindow(d, x_.rootWindow(), frameX, frameY,
                                           static_cast<unsigned>(attributes.width + 2 * border),
                                           static_cast<unsigned>(attributes.height + above + border), 0, 0, 0);
        XSelectInput(d, framed.frame, SubstructureNotifyMask | SubstructureRedirectMask);
        XAddToSaveSet(d, client);
        XReparentWindow(d, client, framed.frame, border, above);
        XMapWindow(d, client);
        XMapWindow(d, framed.frame);
        framed_[client] = framed;
        if (manner_.takesInTwoSteps) {
            later_.push_back([this, client] { markManaged(client); });
        } else {
            markManaged(client);
        }
    }

    void markManaged(::Window client) {
        Display* d = x_.display();
        long state[2] = {NormalState, None};
        XChangeProperty(d, client, x_.atom("WM_STATE"), x_.atom("WM_STATE"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(state), 2);
        setExtents(client, framed_[client].title);
        XSelectInput(d, client, PropertyChangeMask | StructureNotifyMask);
        framed_[client].taken = true;
    }

    // Moves the frame so that the client's own top-left is where it asked (StaticGravity), and tells
    // it so in screen coordinates, as ICCCM asks.
    void configure(const XConfigureRequestEvent& request) {
        Display* d = x_.display();
        auto found = framed_.find(request.window);
        if (found == framed_.end()) {
            XWindowChanges changes{request.x, request.y, request.width, request.height, 0, None, 0};
            XConfigureWindow(d, request.window, static_cast<unsigned>(request.value_mask & (CWX | CWY)), &changes);
            return;
        }
        XWindowAttributes client{};
        XGetWindowAttributes(d, request.window, &client);
        const int above = found->second.title + border;
        XMoveWindow(d, found->second.frame, request.x - border, request.y - above);
        XEvent notify{};
        notify.xconfigure.type = ConfigureNotify;
        notify.xconfigure.event = request.window;
        notify.xconfigure.window = request.window;
        notify.xconfigure.x = request.x;
        notify.xconfigure.y = request.y;
        notify.xconfigure.width = client.width;
        notify.xconfigure.height = client.height;
        XSendEvent(d, request.window, False, StructureNotifyMask, &notify);
    }

    void message(const XClientMessageEvent& event) {
        auto found = framed_.find(event.window);
        if (event.message_type == x_.atom("_NET_REQUEST_FRAME_EXTENTS")) {
            setExtents(event.window, found == framed_.end() ? 0 : found->second.title);
            if (found != framed_.end() && found->second.redrawDue) {
                later_.push_back([this, client = event.window] { redecorate(client); });
            }
        } else if (event.message_type == x_.atom("_NET_WM_STATE")) {
            // About a window it has not taken in yet: dropped, as every window manager does.
            if (found != framed_.end() && found->second.taken) ++stateRequestsTaken_;
        }
    }

    void hintsChanged(::Window client) {
        if (!manner_.drawsTitleBarsLive || !wantsTitleBar(client) || framed_[client].title > 0) return;
        if (manner_.answersBeforeRedrawing) {
            framed_[client].redrawDue = true;
        } else {
            redecorate(client);
        }
    }

    // A title bar above the client, which stays where it is on the screen: the frame grows upwards.
    void redecorate(::Window client) {
        Display* d = x_.display();
        Framed& framed = framed_[client];
        framed.redrawDue = false;
        framed.title = titleBar;
        XWindowAttributes frame{}, inside{};
        XGetWindowAttributes(d, framed.frame, &frame);
        XGetWindowAttributes(d, client, &inside);
        XMoveResizeWindow(d, framed.frame, frame.x, frame.y - titleBar, static_cast<unsigned>(frame.width),
                          static_cast<unsigned>(frame.height + titleBar));
        XMoveWindow(d, client, border, titleBar + border);
        setExtents(client, titleBar);
    }

    void release(::Window client) {
        Display* d = x_.display();
        Framed framed = framed_[client];
        framed_.erase(client);
        XWindowAttributes frame{};
        XGetWindowAttributes(d, framed.frame, &frame);
        XReparentWindow(d, client, x_.rootWindow(), frame.x + border, frame.y + framed.title + border);
        XRemoveFromSaveSet(d, client);
        XDestroyWindow(d, framed.frame);
        long state[2] = {WithdrawnState, None};
        XChangeProperty(d, client, x_.atom("WM_STATE"), x_.atom("WM_STATE"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(state), 2);
    }

    void setExtents(::Window client, int title) {
        long extents[4] = {border, border, title + border, border};
        if (title == 0 && manner_.zeroExtentsFirst) extents[0] = extents[1] = extents[2] = extents[3] = 0;
        XChangeProperty(x_.display(), client, x_.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(extents), 4);
    }

    void setWindowProperty(::Window on, const char* name, ::Window value) {
        XChangeProperty(x_.display(), on, x_.atom(name), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
    }

    XConnection x_;
    Manner manner_;
    ::Window check_ = None;
    std::map<::Window, Framed> framed_;
    std::vector<std::function<void()>> later_;
    int stateRequestsTaken_ = 0;
    int mapRequests_ = 0;
};

struct Sequence {
    const char* name;
    Manner manner;
    bool titleBarComes;  // once the window asks for one after it was shown without
    int mappedAgain;     // to have the window manager read its hints afresh
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

std::string text(Point point) { return std::to_string(point.x) + "," + std::to_string(point.y); }

class WindowManagerLinkTest : public ::testing::TestWithParam<Sequence> {
protected:
    WindowManagerLinkTest()
        : display_({.windowManager = testing::WindowManager::none, .mapTypedCharacters = false}),
          windowManager_(display_.name(), GetParam().manner),
          x_(display_.name().c_str()) {
        Display* d = x_.display();
        window_ = XCreateSimpleWindow(d, x_.rootWindow(), wanted_.x, wanted_.y, 200, 100, 0, 0, 0);
        XSelectInput(d, window_, StructureNotifyMask | PropertyChangeMask);
        wm::setFixedGeometry(x_, window_, {wanted_.x, wanted_.y, 200, 100});
        wm::setBorderless(x_, window_, true);
        link_.emplace(
            x_, window_, [this] { return wanted_; }, [this] { ++restated_; });
    }

    // Lets the window manager and the link answer each other until neither has anything left to
    // say; a deadline the link is waiting on is then taken as come at once, and they go on.
    void settle() {
        for (int round = 0; round < 1000; ++round) {
            XSync(x_.display(), False);
            XSync(windowManager_.connection().display(), False);
            bool any = windowManager_.serve();
            while (XPending(x_.display()) > 0) {
                XEvent event;
                XNextEvent(x_.display(), &event);
                link_->handle(event);
                any = true;
            }
            if (!any) {
                if (!link_->deadline()) return;
                link_->timedOut(*link_->deadline());
            }
        }
        FAIL() << "the window manager and the link never settled";
    }

    Point screenPosition() {
        int x = 0, y = 0;
        ::Window child = None;
        XTranslateCoordinates(x_.display(), window_, x_.rootWindow(), 0, 0, &x, &y, &child);
        return {x, y};
    }

    // How far the frame around the window reaches above it: its title bar and top border.
    int frameAbove() {
        ::Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        XQueryTree(x_.display(), window_, &root, &parent, &children, &count);
        if (children) XFree(children);
        if (parent == root) return 0;
        XWindowAttributes frame{};
        XGetWindowAttributes(x_.display(), parent, &frame);
        return screenPosition().y - frame.y;
    }

    testing::PrivateDisplay display_;
    ScriptedWindowManager windowManager_;
    XConnection x_;
    ::Window window_ = None;
    const Point wanted_{300, 200};
    std::optional<WindowManagerLink> link_;
    int restated_ = 0;
};

// A change asked for between the map and the window manager's taking the window in is made once it
// has (a state request before that is dropped); the window then stands where it was put, framed or
// not; a title bar asked for later comes, the window staying put, and a window manager that does
// not draw one live is made to read the hints afresh by one withdrawal and map, never more.
TEST_P(WindowManagerLinkTest, QueuesChangesUntilManagedPlacesTheWindowAndGetsItsTitleBar) {
    const Sequence& sequence = GetParam();
    int changesMade = 0;
    XMapWindow(x_.display(), window_);
    link_->mapRequested();
    link_->whenManaged([&] {
        ++changesMade;
        wm::setStayOnTop(x_, window_, true);
    });
    if (sequence.manner.frames) {
        EXPECT_EQ(changesMade, 0) << "made before the window manager took the window in";
    }
    settle();
    EXPECT_EQ(changesMade, 1);
    if (sequence.manner.frames) {
        EXPECT_EQ(windowManager_.stateRequestsTaken(), 1) << "the state request was lost";
    }
    EXPECT_EQ(text(screenPosition()), text(wanted_));

    link_->expectTitleBar([&] { wm::setBorderless(x_, window_, false); });
    settle();
    EXPECT_EQ(frameAbove() > 0, sequence.titleBarComes);
    EXPECT_EQ(restated_, sequence.mappedAgain);
    if (sequence.manner.frames) {
        EXPECT_EQ(windowManager_.mapRequests(), 1 + sequence.mappedAgain);
    }
    EXPECT_EQ(text(screenPosition()), text(wanted_));
    link_->whenManaged([&] { ++changesMade; });
    EXPECT_EQ(changesMade, 2) << "not managed again after the map";
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, WindowManagerLinkTest,
    ::testing::Values(Sequence{"openbox", {}, true, 0},
                      Sequence{"fluxbox", {.zeroExtentsFirst = true}, true, 0},
                      Sequence{"i3",
                               {.takesInTwoSteps = true, .framePlacedAsAsked = true, .answersBeforeRedrawing = true},
                               true, 0},
                      // Older i3, which reads the hints only when it takes a window in.
                      Sequence{"i3IgnoringLiveTitleBars",
                               {.takesInTwoSteps = true, .framePlacedAsAsked = true, .drawsTitleBarsLive = false},
                               true, 1},
                      Sequence{"noWindowManager", {.frames = false}, false, 0},
                      Sequence{"crashedOnesStaleCheck", {.frames = false, .staleCheck = true}, false, 0}),
    [](const ::testing::TestParamInfo<Sequence>& sequence) { return std::string(sequence.param.name); });

}  // namespace
}  // namespace tixing::platform::window
