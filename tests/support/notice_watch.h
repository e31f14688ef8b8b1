#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/allowance.h"
#include "tests/support/x_probe.h"

namespace tixing::testing {

struct SeenTitle {
    std::string text;
    std::chrono::system_clock::time_point at;  // when the server told of it
    // How far the window manager's frame reached above the window, the last time it was measured
    // while this title was up: the height of the title bar and the frame's top border.
    int frameAbove = 0;
};

// One notice as the user saw it come, count down and go.
struct SeenNotice {
    unsigned long window;           // the X window, while it lasts
    std::vector<SeenTitle> titles;  // every title it showed, in order; none before its countdown began
    std::chrono::system_clock::time_point cameAt;
    std::optional<std::chrono::system_clock::time_point> goneAt;
    // When the window manager first had it framed (_NET_FRAME_EXTENTS with a title bar) and kept
    // above other windows (_NET_WM_STATE_ABOVE).
    std::optional<std::chrono::system_clock::time_point> framedAt;
    std::optional<std::chrono::system_clock::time_point> aboveAt;
    Geometry placed;  // the window's own, last seen
    Geometry frame;   // the window manager's around it, last seen
};

// The titles a notice of that many seconds counts down through: "9秒后自动关闭!" to "0秒后自动关闭!" for 10.
std::vector<std::string> countdownTitles(int seconds);

// When the countdown of a notice of that many seconds began, reckoned back from when it went.
std::chrono::system_clock::time_point countdownBegan(const SeenNotice& notice, int seconds);

// How far a countdown's title changes, as the server passes them on, may stray from their seconds.
struct StepAllowance {
    double seconds;              // early or late
    std::size_t replacedUnread;  // changes passed on together with the next, so replaced before read
};

// For a notice among a few: a change comes a little early or late by the time the program's window
// thread and the server take to pass it on, which an instrumented build takes longer for, and
// there a change that came late may reach the server together with the next. With a hundred
// notices counting down at once on two cores, a plain build passed one on up to a third of a
// second off.
inline constexpr StepAllowance amongFewNotices{0.5 + sanitizerStepSeconds, sanitizerStepSeconds > 0 ? 1u : 0u};
// For one of dozens coming on screen within a second: the window manager frames them one at a time
// for two seconds and more, and title changes wait behind it, while the processes use less than
// half of two cores. A plain build passed changes on up to 0.8 s late there, and two together.
inline constexpr StepAllowance amongCrowdingNotices{1.0 + sanitizerStepSeconds, amongFewNotices.replacedUnread + 1};

// Whether a notice of that many seconds counted down as it should: its titles ran down a second
// apart, within the allowance, without a gap, to "0秒后自动关闭!", and it went about a second after
// that. When many notices come at once the window manager puts some on screen late; such a notice
// may have missed its first titles, but only those of the seconds before it came.
::testing::AssertionResult countedDown(const SeenNotice& notice, int seconds,
                                       const StepAllowance& allowance = amongFewNotices);

// The same for a notice that came on its own, so that it was heard from its first title on: every
// title seen, and the window manager framing it and keeping it above others within its first second.
void expectCountdown(const SeenNotice& notice, int seconds);

// The most notices that were on screen at one moment, by when each came and went.
std::size_t mostAtOnce(const std::vector<SeenNotice>& notices);

// Follows every notice (600 × 50 window) of a program, from a connection and a thread of its own,
// so that the test can go on pressing meanwhile. It hears of every change as an event from the
// server (a title set, a window mapped, unmapped or destroyed) and stamps it with the moment the
// event arrived, so what it records does not depend on how fast it could look. A notice withdrawn
// and mapped again (fluxbox remaps a window whose decorations change) is still the same notice: one
// has gone only once its window is destroyed, at the moment it was last taken off the screen.
class NoticeWatch {
public:
    // On the display DISPLAY names, or on the one named.
    explicit NoticeWatch(pid_t pid, const char* displayName = nullptr);
    ~NoticeWatch();
    NoticeWatch(const NoticeWatch&) = delete;
    NoticeWatch& operator=(const NoticeWatch&) = delete;

    // Every notice seen so far, in the order they came.
    std::vector<SeenNotice> seen() const;
    // Waits until this many notices have come and returns them all; fails the test, naming what
    // it waited for, if they do not come in time.
    std::vector<SeenNotice> waitUntilCome(std::size_t count, std::chrono::milliseconds deadline);
    // Waits until this many notices have come and all of them have gone; fails the test if not.
    bool waitUntilGone(std::size_t count, std::chrono::milliseconds deadline);
    // Waits until what has been seen so far meets the condition, asked again each time the watch
    // hears of a change; false if it does not by the deadline (and the test goes on: a wait for
    // what must not happen ends so). The condition is asked under the watch's lock: it may look at
    // what it is given, never call the watch.
    bool waitUntilSeen(const std::function<bool(const std::vector<SeenNotice>&)>& condition,
                       std::chrono::milliseconds deadline);

private:
    void follow(const std::stop_token& stop);
    bool waitFor(const char* what, std::size_t count, std::chrono::milliseconds deadline, bool gone);

    pid_t pid_;
    std::string displayName_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<SeenNotice> seen_;
    std::string notShown_;    // the windows listed by the window manager, not on screen
    std::string goneUnseen_;  // those that went without coming on screen
    bool ready_ = false;      // the follower listens: anything after this is heard
    int wake_;                // an eventfd that wakes the follower to stop
    std::jthread follower_;   // last, so that it ends before the fields it fills
};

}  // namespace tixing::testing
