#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x_probe.h"

namespace tixing::testing {

struct SeenTitle {
    std::string text;
    std::chrono::system_clock::time_point at;  // when first seen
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
    Geometry placed;  // the window's own, last seen
    Geometry frame;   // the window manager's around it, last seen
};

// The titles a notice of that many seconds counts down through: "9秒后自动关闭!" to "0秒后自动关闭!" for 10.
std::vector<std::string> countdownTitles(int seconds);

// When the countdown of a notice of that many seconds began, reckoned back from when it went.
std::chrono::system_clock::time_point countdownBegan(const SeenNotice& notice, int seconds);

// Whether a notice of that many seconds counted down as it should: its titles ran down a second
// apart, without a gap, to "0秒后自动关闭!", and it went about a second after that. When many
// notices come at once the window manager puts some on screen late; such a notice may have missed
// its first titles, but only those of the seconds before it came.
::testing::AssertionResult countedDown(const SeenNotice& notice, int seconds);

// Follows every notice (600 × 50 window) of a program, from a connection and a thread of its own,
// so that the test can go on pressing meanwhile. Notices are told apart by the window manager's
// frames: a notice's window id comes back for a later notice once its connection has closed.
class NoticeWatch {
public:
    // On the display DISPLAY names, or on the one named.
    explicit NoticeWatch(pid_t pid, std::string displayName = {});
    ~NoticeWatch();
    NoticeWatch(const NoticeWatch&) = delete;
    NoticeWatch& operator=(const NoticeWatch&) = delete;

    // Every notice seen so far, in the order they came.
    std::vector<SeenNotice> seen() const;
    // Waits until this many notices have come and all of them have gone.
    bool waitUntilGone(std::size_t count, std::chrono::milliseconds deadline);

private:
    void follow(const std::stop_token& stop);

    pid_t pid_;
    std::string displayName_;
    mutable std::mutex mutex_;
    std::vector<SeenNotice> seen_;
    std::jthread follower_;  // last, so that it ends before the fields it fills
};

}  // namespace tixing::testing
