#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/window/x11/geometry.h"
#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

// A top-level window's standing with the window manager, and the changes that must wait for it.
//
// Between the map request and the moment the window manager has taken the window in, a change of
// state can be lost: a _NET_WM_STATE message about a window it does not manage yet is dropped, and a
// property changed after it has read the window's properties, while it reparents the window and
// watches none of its events (i3 does so), is never seen. So changes asked for in that time are
// queued, and made once the window is managed: its MapNotify has come and WM_STATE reads Normal (or
// no window manager runs at all).
//
// Some window managers do not draw decorations switched on live: older i3 ignore a _MOTIF_WM_HINTS
// change that asks for a title bar, i3 4.22, asked for one on a window it has already placed, may
// make room for it and leave the window over it. When a change that should bring a title bar has
// brought none by the time the window manager has answered two requests for the frame extents, one
// sent after the change and one after its answer (i3 answers the first before it redraws), the
// window is withdrawn and mapped again at the same place, so that the window manager reads the hints
// afresh. (fluxbox draws its title bar only after it answers, so its notices are mapped again too: a
// flicker, and then the title bar.)
//
// Where the window stands once framed depends on its history with the window manager: i3 puts a
// window it takes in lower and to the right by its title bar and border, framed or not (a framed
// one then has its frame where the window asked to be), but grows the frame of a window it already
// shows around it. So once the window is managed, and again once a new title bar is up, the window
// itself is moved back where the program put it, as StaticGravity asks everywhere else.
class WindowManagerLink {
public:
    // place: where the window is to be, its own top-left on the screen, as the program last put it.
    // restate: writes the window's state properties (_NET_WM_STATE) as before a first map.
    WindowManagerLink(XConnection& x, ::Window window, std::function<Point()> place, std::function<void()> restate);

    // The map has been asked for; from now on state changes go to the window manager.
    void mapRequested();
    bool mapWasRequested() const { return stage_ != Stage::unmapped; }

    // Makes the change now, before the map (as a property the window manager reads when it takes the
    // window in) or once managed (live); queues it in between.
    void whenManaged(std::function<void()> change);

    // Makes a change that should give the window a title bar, and checks that it did.
    void expectTitleBar(const std::function<void()>& change);

    void handle(const XEvent& event);
    // When timedOut must next be called without an event; none while nothing is awaited.
    std::optional<std::chrono::steady_clock::time_point> deadline() const { return due_; }
    // Acts on the deadline if now is past it; at any other time it does nothing.
    void timedOut(std::chrono::steady_clock::time_point now);

private:
    enum class Stage { unmapped, awaitingManage, managed, withdrawing };

    void checkManaged();
    void becomeManaged();
    void placeWhereWanted();
    void tryToPlace(bool settled);
    void requestFrameExtents();
    bool awaitingTitleBar() const;
    // What prompts a look for the title bar: a change of the window's frame, the window manager's
    // answer to the request for its extents, or the end of the wait.
    enum class Look { change, answer, deadline };
    void checkTitleBar(Look look);
    void withdrawAndMapAgain();
    void mapAgain();
    // A few round trips, so asked only where nothing the window has heard tells: a frame around it,
    // an answer to a request, or WM_STATE.
    bool windowManagerRuns();
    std::optional<::Window> supportingCheck(::Window on);  // its _NET_SUPPORTING_WM_CHECK
    std::optional<long> wmState();
    int frameAbove();  // how far the window manager's frame reaches above the window
    Point screenPosition();

    XConnection& x_;
    ::Window window_;
    std::function<Point()> place_;
    std::function<void()> restate_;
    Stage stage_ = Stage::unmapped;
    bool mapNotified_ = false;
    bool framed_ = false;  // a child of another window than the root: of a window manager's frame
    std::vector<std::function<void()>> queued_;
    std::optional<std::chrono::steady_clock::time_point> due_;  // of the title bar, or of the withdrawal
    int frameAboveBefore_ = 0;
    int answersAwaited_ = 0;  // to requests for the frame extents, before a missing title bar counts
    int placeAttemptsLeft_ = 0;
    bool mappedAgain_ = false;  // once only: a window manager that ignores the map too is not asked forever
};

}  // namespace tixing::platform::window
