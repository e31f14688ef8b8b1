#include "tests/system/notice_watch.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "tests/support/x_probe.h"

namespace tixing::testing {

std::vector<std::string> countdownTitles(int seconds) {
    std::vector<std::string> titles;
    for (int left = seconds - 1; left >= 0; --left) titles.push_back(std::to_string(left) + "秒后自动关闭!");
    return titles;
}

namespace {

double secondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string describe(const SeenNotice& notice) {
    std::string description = "titles";
    for (const SeenTitle& title : notice.titles) {
        description += " \"" + title.text + "\" at " + std::to_string(secondsBetween(notice.cameAt, title.at));
    }
    if (notice.goneAt) description += ", gone at " + std::to_string(secondsBetween(notice.cameAt, *notice.goneAt));
    return description + " s after it came";
}

}  // namespace

std::chrono::system_clock::time_point countdownBegan(const SeenNotice& notice, int seconds) {
    return notice.goneAt.value_or(notice.cameAt) - std::chrono::seconds(seconds);
}

::testing::AssertionResult countedDown(const SeenNotice& notice, int seconds) {
    // Each title is shown for a second; seeing it a little early or late is the watch's polling and
    // the load of many notices at once.
    constexpr double slack = 0.4;
    const std::vector<std::string> expected = countdownTitles(seconds);
    const std::size_t shown = notice.titles.size();
    if (shown == 0 || shown > expected.size() || !notice.goneAt) {
        return ::testing::AssertionFailure() << describe(notice);
    }
    const std::size_t missed = expected.size() - shown;
    for (std::size_t i = 0; i < shown; ++i) {
        if (notice.titles[i].text != expected[missed + i]) return ::testing::AssertionFailure() << describe(notice);
    }
    // The first title may have been up for a while when the notice came on screen; every change
    // after it was seen as it happened.
    std::vector<std::chrono::system_clock::time_point> changes;
    for (std::size_t i = 1; i < shown; ++i) changes.push_back(notice.titles[i].at);
    changes.push_back(*notice.goneAt);
    for (std::size_t i = 1; i < changes.size(); ++i) {
        if (std::abs(secondsBetween(changes[i - 1], changes[i]) - 1) > slack) {
            return ::testing::AssertionFailure() << "not a second apart: " << describe(notice);
        }
    }
    if (static_cast<double>(missed) > secondsBetween(countdownBegan(notice, seconds), notice.cameAt) + slack) {
        return ::testing::AssertionFailure() << "titles missed while on screen: " << describe(notice);
    }
    return ::testing::AssertionSuccess();
}

NoticeWatch::NoticeWatch(pid_t pid, std::string displayName)
    : pid_(pid), displayName_(std::move(displayName)), follower_([this](std::stop_token stop) { follow(stop); }) {}

NoticeWatch::~NoticeWatch() = default;

std::vector<SeenNotice> NoticeWatch::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

bool NoticeWatch::waitUntilGone(std::size_t count, std::chrono::milliseconds deadline) {
    return waitUntil(
        [&] {
            std::lock_guard lock(mutex_);
            return seen_.size() >= count &&
                   std::ranges::all_of(seen_, [](const SeenNotice& notice) { return notice.goneAt.has_value(); });
        },
        deadline);
}

void NoticeWatch::follow(const std::stop_token& stop) {
    XProbe probe(displayName_.empty() ? nullptr : displayName_.c_str());
    using Framed = std::pair<Window, Window>;  // client, frame
    struct Open {
        Framed framed;
        std::size_t index;  // in seen_
        // Unmanaged, yet the window is still there: withdrawn, to be mapped again into a new frame.
        bool withdrawn = false;
    };
    std::vector<Open> open;
    std::set<Framed> others;  // the panel, and windows of other programs
    while (!stop.stop_requested()) {
        const auto passBegan = std::chrono::system_clock::now();
        std::vector<Open> stillOpen;
        for (Window client : probe.managedWindows()) {
            const Framed framed{client, probe.frameOf(client)};
            if (framed.second == None || others.contains(framed)) continue;
            auto known = std::ranges::find(open, framed, &Open::framed);
            if (known == open.end()) {
                // A window id comes back for a later notice only once its notice has counted down to 0
                // and gone; one in a new frame before that was withdrawn and mapped again.
                std::lock_guard lock(mutex_);
                known = std::ranges::find_if(open, [&](const Open& notice) {
                    const auto& titles = seen_[notice.index].titles;
                    return notice.framed.first == client &&
                           (notice.withdrawn || titles.empty() || titles.back().text != countdownTitles(1).back());
                });
                if (known != open.end()) known->framed = framed;
            }
            std::size_t index = 0;
            if (known != open.end()) {
                index = known->index;
            } else {
                auto pids = probe.cardinals(client, "_NET_WM_PID");
                Geometry geometry = probe.geometry(client);
                if (pids.empty() || pids[0] != pid_ || geometry.width != 600 || geometry.height != 50) {
                    others.insert(framed);
                    continue;
                }
                if (!probe.viewable(client)) continue;  // managed, not yet on screen
                std::lock_guard lock(mutex_);
                index = seen_.size();
                seen_.push_back({client, {}, passBegan, std::nullopt, {}, {}});
            }
            stillOpen.push_back({framed, index});
            std::string title = probe.title(client);
            const auto readAt = std::chrono::system_clock::now();
            const Geometry placed = probe.geometry(client);
            const Geometry frame = probe.outerFrame(client);
            std::lock_guard lock(mutex_);
            SeenNotice& notice = seen_[index];
            auto& titles = notice.titles;
            if (!title.empty() && (titles.empty() || titles.back().text != title)) {
                titles.push_back({std::move(title), readAt});
            }
            // A window that went during this pass has nothing left to measure.
            if (placed.width > 0 && frame.width > 0) {
                if (!titles.empty()) titles.back().frameAbove = placed.y - frame.y;
                notice.placed = placed;
                notice.frame = frame;
            }
        }
        for (const Open& notice : open) {
            if (std::ranges::find(stillOpen, notice.index, &Open::index) != stillOpen.end()) continue;
            if (probe.geometry(notice.framed.first).width > 0) {
                stillOpen.push_back({notice.framed, notice.index, true});
            } else {
                std::lock_guard lock(mutex_);
                seen_[notice.index].goneAt = passBegan;
            }
        }
        open = std::move(stillOpen);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace tixing::testing
