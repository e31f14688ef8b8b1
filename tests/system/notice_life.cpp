// Before Xlib, whose None macro would break it.
#include <gtest/gtest.h>

#include "tests/system/notice_life.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tixing::testing {
namespace {

using Clock = std::chrono::steady_clock;

bool hasState(XProbe& probe, Window window, const char* state) {
    auto states = probe.atomNames(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace

// Looks at the notice about every 10 ms, so each recorded time may lag by that plus the time the
// queries take. If the limit passes first, goneAt keeps its -1.
NoticeLife follow(XProbe& probe, Window notice, double limitSeconds) {
    NoticeLife life;
    auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    while (elapsed() < limitSeconds) {
        if (!probe.viewable(notice)) {
            life.goneAt = elapsed();
            break;
        }
        std::string title = probe.title(notice);
        // An unchanged title is not stored again, and an empty one, read before the title is set,
        // is skipped.
        if (!title.empty() && (life.titles.empty() || life.titles.back().text != title)) {
            life.titles.push_back({title, elapsed()});
        }
        if (elapsed() < 1.0) {
            // The extents are left, right, top and bottom, so index 2 is the title bar's height.
            // One sighting in the first second sets the flag for good.
            auto extents = probe.cardinals(notice, "_NET_FRAME_EXTENTS");
            if (extents.size() == 4 && extents[2] > 0) life.framedWithinFirstSecond = true;
            if (hasState(probe, notice, "_NET_WM_STATE_ABOVE")) life.aboveWithinFirstSecond = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return life;
}

void expectCountdown(const NoticeLife& life, int seconds) {
    // Stops here on a wrong count, since the indexing below relies on it. For 3 seconds the titles
    // count 2, 1, 0.
    ASSERT_EQ(life.titles.size(), static_cast<std::size_t>(seconds));
    for (int i = 0; i < seconds; ++i) {
        EXPECT_EQ(life.titles[i].text, std::to_string(seconds - 1 - i) + "秒后自动关闭!");
        if (i > 0) {
            EXPECT_NEAR(life.titles[i].at - life.titles[i - 1].at, 1.0, 0.3) << "title " << i;
        }
    }
    EXPECT_LT(life.titles.front().at, 0.5);
    // A goneAt still at -1 fails here too.
    EXPECT_NEAR(life.goneAt - life.titles.back().at, 1.0, 0.3);
    EXPECT_NEAR(life.goneAt, seconds, 0.5);
}

}  // namespace tixing::testing
