#include "tests/support/notice_watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/window/x11/x_handles.h"
#include "tests/support/x_events.h"
#include "tests/support/x_probe.h"

namespace tixing::testing {

using SystemClock = std::chrono::system_clock;

std::vector<std::string> countdownTitles(int seconds) {
    std::vector<std::string> titles;
    for (int left = seconds - 1; left >= 0; --left) titles.push_back(std::to_string(left) + "秒后自动关闭!");
    return titles;
}

namespace {

double secondsBetween(SystemClock::time_point from, SystemClock::time_point to) {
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

SystemClock::time_point countdownBegan(const SeenNotice& notice, int seconds) {
    return notice.goneAt.value_or(notice.cameAt) - std::chrono::seconds(seconds);
}

::testing::AssertionResult countedDown(const SeenNotice& notice, int seconds, const StepAllowance& allowance) {
    const double slack = allowance.seconds;
    const std::vector<std::string> expected = countdownTitles(seconds);
    if (notice.titles.empty() || !notice.goneAt) return ::testing::AssertionFailure() << describe(notice);
    // Where each title seen stands in the countdown.
    std::vector<std::size_t> places;
    for (const SeenTitle& title : notice.titles) {
        const auto place = std::ranges::find(expected, title.text);
        if (place == expected.end() || (!places.empty() && std::size_t(place - expected.begin()) <= places.back())) {
            return ::testing::AssertionFailure() << describe(notice);
        }
        places.push_back(static_cast<std::size_t>(place - expected.begin()));
    }
    if (places.back() != expected.size() - 1)
        return ::testing::AssertionFailure() << "not to the end: " << describe(notice);
    if (places.back() - places.front() + 1 - places.size() > allowance.replacedUnread) {
        return ::testing::AssertionFailure() << "titles missing between others: " << describe(notice);
    }
    // The first title may have been up for a while when the notice came on screen; every change
    // after it was heard as it happened, as many seconds after the one before as it stands after it.
    std::vector<std::pair<SystemClock::time_point, std::size_t>> changes;
    for (std::size_t i = 1; i < places.size(); ++i) changes.emplace_back(notice.titles[i].at, places[i]);
    changes.emplace_back(*notice.goneAt, expected.size());
    for (std::size_t i = 1; i < changes.size(); ++i) {
        const double apart = static_cast<double>(changes[i].second - changes[i - 1].second);
        if (std::abs(secondsBetween(changes[i - 1].first, changes[i].first) - apart) > slack) {
            return ::testing::AssertionFailure() << "not a second apart: " << describe(notice);
        }
    }
    const std::size_t missed = places.front();
    if (static_cast<double>(missed) > secondsBetween(countdownBegan(notice, seconds), notice.cameAt) + slack) {
        return ::testing::AssertionFailure() << "titles missed while on screen: " << describe(notice);
    }
    return ::testing::AssertionSuccess();
}

void expectCountdown(const SeenNotice& notice, int seconds) {
    EXPECT_TRUE(countedDown(notice, seconds));
    EXPECT_EQ(notice.titles.size(), static_cast<std::size_t>(seconds)) << describe(notice);
    // Its countdown begins as it comes on screen, on the program's thread, which an instrumented
    // build slows as it does the notice's coming.
    if (!notice.titles.empty()) {
        EXPECT_LT(secondsBetween(notice.cameAt, notice.titles.front().at), 0.5 + sanitizerNoticeSeconds);
    }
    EXPECT_TRUE(notice.framedAt && *notice.framedAt - notice.cameAt < std::chrono::seconds(1)) << "not framed at once";
    EXPECT_TRUE(notice.aboveAt && *notice.aboveAt - notice.cameAt < std::chrono::seconds(1))
        << "not kept above at once";
}

std::size_t mostAtOnce(const std::vector<SeenNotice>& notices) {
    std::size_t most = 0;
    for (const SeenNotice& notice : notices) {
        const auto openThen = std::ranges::count_if(notices, [&](const SeenNotice& other) {
            return other.cameAt <= notice.cameAt && (!other.goneAt || *other.goneAt > notice.cameAt);
        });
        most = std::max(most, static_cast<std::size_t>(openThen));
    }
    return most;
}

NoticeWatch::NoticeWatch(pid_t pid, const char* displayName)
    : pid_(pid),
      displayName_(displayName ? displayName : ""),
      wake_(eventfd(0, EFD_CLOEXEC)),
      follower_([this](std::stop_token stop) { follow(stop); }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
}

NoticeWatch::~NoticeWatch() {
    follower_.request_stop();
    follower_.join();
    close(wake_);
}

std::vector<SeenNotice> NoticeWatch::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

bool NoticeWatch::waitFor(const char* what, std::size_t count, std::chrono::milliseconds deadline, bool gone) {
    std::unique_lock lock(mutex_);
    const bool happened = changed_.wait_for(lock, deadline, [&] {
        return seen_.size() >= count && (!gone || std::ranges::all_of(seen_, [](const SeenNotice& notice) {
                   return notice.goneAt.has_value();
               }));
    });
    if (!happened) {
        std::size_t goneCount = std::ranges::count_if(seen_, [](const SeenNotice& n) { return n.goneAt.has_value(); });
        ADD_FAILURE() << "waited " << deadline.count() << " ms for " << count << " notices to " << what << "; "
                      << seen_.size() << " came, " << goneCount << " of them gone; the windows listed and "
                      << "not on screen then:" << (notShown_.empty() ? " none" : notShown_)
                      << "; windows listed that went without coming on screen:"
                      << (goneUnseen_.empty() ? " none" : goneUnseen_);
    }
    return happened;
}

std::vector<SeenNotice> NoticeWatch::waitUntilCome(std::size_t count, std::chrono::milliseconds deadline) {
    waitFor("come", count, deadline, false);
    return seen();
}

bool NoticeWatch::waitUntilGone(std::size_t count, std::chrono::milliseconds deadline) {
    return waitFor("come and go", count, deadline, true);
}

bool NoticeWatch::waitUntilSeen(const std::function<bool(const std::vector<SeenNotice>&)>& condition,
                                std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return condition(seen_); });
}

namespace {

struct Atoms {
    explicit Atoms(Display* display)
        : clientList(XInternAtom(display, "_NET_CLIENT_LIST", False)),
          name(XInternAtom(display, "_NET_WM_NAME", False)),
          frameExtents(XInternAtom(display, "_NET_FRAME_EXTENTS", False)),
          state(XInternAtom(display, "_NET_WM_STATE", False)),
          above(XInternAtom(display, "_NET_WM_STATE_ABOVE", False)),
          pid(XInternAtom(display, "_NET_WM_PID", False)),
          utf8(XInternAtom(display, "UTF8_STRING", False)) {}
    Atom clientList, name, frameExtents, state, above, pid, utf8;
};

// A property's 32-bit items, or its bytes for format 8; empty if it is not there.
template <typename Item>
std::vector<Item> property(Display* display, Window window, Atom name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    if (XGetWindowProperty(display, window, name, 0, 1 << 16, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 8 && sizeof(Item) == 1) {
            items.assign(data, data + count);
        } else if (format == 32 && sizeof(Item) != 1) {
            auto* longs = reinterpret_cast<unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<Item>(longs[i] & 0xFFFFFFFFUL));
        }
    }
    platform::window::XOwned<unsigned char> owned(data);
    return items;
}

}  // namespace

void NoticeWatch::follow(const std::stop_token& stop) {
    Display* display = XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str());
    if (!display) throw std::runtime_error("the notice watch needs an X display");
    const int wake = wake_;
    std::stop_callback wakeOnStop(stop, [wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
    });
    const Atoms atoms(display);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, PropertyChangeMask | SubstructureNotifyMask);
    XSync(display, False);

    std::map<Window, std::size_t> open;  // notices on screen, to their index in seen_
    // Notices taken off the screen with their windows still there, to their index in seen_ and when
    // they went: withdrawn to be mapped again, or about to be destroyed.
    std::map<Window, std::pair<std::size_t, SystemClock::time_point>> withdrawn;
    // Withdrawn notices whose window has been mapped again, as a MapNotify read in its turn tells. A
    // viewable window with a withdrawn notice's id may be a new client's instead, whose predecessor's
    // DestroyNotify is still to be read.
    std::set<Window> mappedAgain;
    // Every client already looked at, until it is destroyed, to the serial of the look's first
    // request. An id is reused as soon as its window's client has gone, so an event the server sent
    // before it had that request (its serial is lower) may be about the id's earlier window.
    std::map<Window, unsigned long> looked;
    auto aboutAnEarlierWindow = [&](Window window, unsigned long serial) {
        auto look = looked.find(window);
        return look != looked.end() && serial < look->second;
    };
    // Clients listed and not yet on screen, whoever's they are: what a window is, is told only once
    // it is on screen. Before that its client may not have set its properties yet (Xlib sends them
    // when it next flushes), and the window manager may still be undoing, on the id, what it did to
    // the earlier window: openbox moves, resizes and reparents a notice it lets go, and when the
    // notice's id has already been taken by a new window, it is that window it changes.
    std::set<Window> unmapped;
    // The windows that hold each notice measured, from its parent to the outermost frame, found
    // once: a hundred notices counting down at once are measured some hundred times a second, and
    // climbing the tree each time made the watch hear their titles a second late, on two cores.
    // Each is listened to, since a window manager may move one of them into another frame (i3 does
    // while it gives a notice its title bar), and the notice then stands in a new outermost frame.
    std::map<Window, std::vector<Window>> holders;
    std::set<Window> moved;  // notices whose window or frame moved since they were last measured

    auto frameOf = [&](Window window) {
        auto known = holders.find(window);
        if (known != holders.end()) return known->second.empty() ? window : known->second.back();
        std::vector<Window> found;
        const Window frame = outermostFrameOf(display, window, [&](Window holder) {
            XSelectInput(display, holder, StructureNotifyMask);
            found.push_back(holder);
        });
        if (frame != None) holders[window] = std::move(found);
        return frame;
    };
    auto holds = [](const std::vector<Window>& chain, Window window) {
        return std::ranges::find(chain, window) != chain.end();
    };
    // A window reparented or destroyed takes its notice out of the frame it was in.
    auto forgetFrame = [&](Window window) {
        std::erase_if(holders, [&](const auto& known) { return known.first == window || holds(known.second, window); });
    };
    auto noticeMoved = [&](Window window) {
        if (open.contains(window)) moved.insert(window);
        for (const auto& [client, chain] : holders) {
            if (holds(chain, window) && open.contains(client)) moved.insert(client);
        }
    };
    // Where the window and the window manager's frame are now, which is also where they were
    // when the title before a new one ended.
    auto measure = [&](SeenNotice& notice, const Geometry& placed, const Geometry& frame) {
        // A window that has just gone has nothing left to measure.
        if (placed.width == 0 || frame.width == 0) return;
        if (!notice.titles.empty()) notice.titles.back().frameAbove = placed.y - frame.y;
        notice.placed = placed;
        notice.frame = frame;
    };
    auto measured = [&](Window window) {
        const Geometry placed = geometryOf(display, window);
        return std::pair{placed, outerGeometryOf(display, frameOf(window))};
    };
    // What changed of a notice, or everything about it for None.
    auto record = [&](std::size_t index, Window window, SystemClock::time_point at, Atom changed) {
        std::string title;
        if (changed == None || changed == atoms.name) {
            auto bytes = property<char>(display, window, atoms.name, atoms.utf8);
            title.assign(bytes.begin(), bytes.end());
        }
        std::vector<long> extents;
        if (changed == None || changed == atoms.frameExtents) {
            extents = property<long>(display, window, atoms.frameExtents, XA_CARDINAL);
        }
        std::vector<Atom> states;
        if (changed == None || changed == atoms.state) states = property<Atom>(display, window, atoms.state, XA_ATOM);
        const auto [placed, frame] = measured(window);
        moved.erase(window);
        std::lock_guard lock(mutex_);
        SeenNotice& notice = seen_[index];
        measure(notice, placed, frame);
        if (!title.empty() && (notice.titles.empty() || notice.titles.back().text != title)) {
            notice.titles.push_back({std::move(title), at});
        }
        measure(notice, placed, frame);
        if (!notice.framedAt && extents.size() == 4 && extents[2] > 0) notice.framedAt = at;
        if (!notice.aboveAt && std::ranges::find(states, atoms.above) != states.end()) notice.aboveAt = at;
    };
    auto comeOnScreen = [&](Window window, SystemClock::time_point at) {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            index = seen_.size();
            seen_.push_back({window, {}, at, std::nullopt, std::nullopt, std::nullopt, {}, {}});
        }
        open[window] = index;
        record(index, window, at, None);
    };
    auto isNotice = [&](Window window, const XWindowAttributes& attributes) {
        const auto pids = property<long>(display, window, atoms.pid, XA_CARDINAL);
        return pids.size() == 1 && pids[0] == pid_ && attributes.width == 600 && attributes.height == 50;
    };
    // A client first seen in the window manager's list: listened to before it is looked at, so
    // that no change after the look goes unheard.
    auto lookAt = [&](Window window, SystemClock::time_point at) {
        const unsigned long serial = NextRequest(display);
        XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
        XWindowAttributes attributes{};
        // Gone already, before it could be listened to: no DestroyNotify will tell of it, and a
        // later window may come with the same id.
        if (!XGetWindowAttributes(display, window, &attributes)) return;
        looked[window] = serial;
        if (attributes.map_state != IsViewable) {
            unmapped.insert(window);
        } else if (isNotice(window, attributes)) {
            comeOnScreen(window, at);
        }
    };
    // A client is viewable once it and its frame are both mapped, in either order.
    auto lookAtUnmapped = [&](SystemClock::time_point at) {
        auto viewable = [&](Window window, XWindowAttributes& attributes) {
            return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
        };
        for (auto window = unmapped.begin(); window != unmapped.end();) {
            XWindowAttributes attributes{};
            if (viewable(*window, attributes)) {
                if (isNotice(*window, attributes)) comeOnScreen(*window, at);
                window = unmapped.erase(window);
            } else {
                ++window;
            }
        }
        for (auto notice = withdrawn.begin(); notice != withdrawn.end();) {
            XWindowAttributes attributes{};
            if (mappedAgain.contains(notice->first) && viewable(notice->first, attributes)) {
                open[notice->first] = notice->second.first;
                record(notice->second.first, notice->first, at, None);
                mappedAgain.erase(notice->first);
                notice = withdrawn.erase(notice);
            } else {
                ++notice;
            }
        }
    };
    auto takenOff = [&](Window window, SystemClock::time_point at) {
        auto notice = open.find(window);
        if (notice == open.end()) return;
        withdrawn[window] = {notice->second, at};
        mappedAgain.erase(window);
        open.erase(notice);
    };
    auto destroyed = [&](Window window, SystemClock::time_point at) {
        takenOff(window, at);
        forgetFrame(window);
        auto notice = withdrawn.find(window);
        if (notice == withdrawn.end()) return;
        {
            std::lock_guard lock(mutex_);
            seen_[notice->second.first].goneAt = notice->second.second;
        }
        withdrawn.erase(notice);
        mappedAgain.erase(window);
    };
    // The window manager moves a frame, or puts a window into a new one, without a property of the
    // window telling of it.
    auto measureMoved = [&] {
        for (Window window : std::exchange(moved, {})) {
            auto notice = open.find(window);
            if (notice == open.end()) continue;
            const auto [placed, frame] = measured(window);
            std::lock_guard lock(mutex_);
            measure(seen_[notice->second], placed, frame);
        }
    };

    {
        std::lock_guard lock(mutex_);
        ready_ = true;
    }
    changed_.notify_all();
    bool listChanged = true;
    // A notice not yet on screen may have come. A map is heard of only for a frame and the client
    // itself, not for a window between them: then a later change of the notice tells, or the watch's
    // next idle second.
    bool lookAgain = false;
    auto mayHaveCome = [&](Window window) {
        if (unmapped.contains(window) || withdrawn.contains(window)) lookAgain = true;
    };
    while (!stop.stop_requested()) {
        // Every event read in one go gets the time of that read; events that requests of ours pull
        // in meanwhile wait for the next round and its later time.
        const auto at = SystemClock::now();
        int count = XEventsQueued(display, QueuedAfterReading);
        for (int i = 0; i < count; ++i) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify) {
                const XPropertyEvent& change = event.xproperty;
                if (change.window == root && change.atom == atoms.clientList) listChanged = true;
                mayHaveCome(change.window);
                auto notice = open.find(change.window);
                if (notice != open.end() && change.state == PropertyNewValue &&
                    (change.atom == atoms.name || change.atom == atoms.frameExtents || change.atom == atoms.state)) {
                    record(notice->second, change.window, at, change.atom);
                }
            } else if (event.type == MapNotify) {
                lookAgain = true;
                if (withdrawn.contains(event.xmap.window)) mappedAgain.insert(event.xmap.window);
                noticeMoved(event.xmap.window);
            } else if (event.type == ConfigureNotify) {
                mayHaveCome(event.xconfigure.window);
                noticeMoved(event.xconfigure.window);
            } else if (event.type == ReparentNotify) {
                mayHaveCome(event.xreparent.window);
                forgetFrame(event.xreparent.window);
                noticeMoved(event.xreparent.window);
            } else if (event.type == UnmapNotify) {
                // Taken off or destroyed before the window looked at had its id: nothing of that one.
                if (!aboutAnEarlierWindow(event.xunmap.window, event.xunmap.serial)) takenOff(event.xunmap.window, at);
            } else if (event.type == DestroyNotify &&
                       !aboutAnEarlierWindow(event.xdestroywindow.window, event.xdestroywindow.serial)) {
                destroyed(event.xdestroywindow.window, at);
                looked.erase(event.xdestroywindow.window);
                if (unmapped.erase(event.xdestroywindow.window)) {
                    std::lock_guard lock(mutex_);
                    goneUnseen_ += " " + std::to_string(event.xdestroywindow.window);
                }
            }
        }
        if (listChanged) {
            listChanged = false;
            for (Window window : property<Window>(display, root, atoms.clientList, XA_WINDOW)) {
                if (!looked.contains(window)) lookAt(window, at);
            }
        }
        if (lookAgain && !(unmapped.empty() && withdrawn.empty())) lookAtUnmapped(at);
        measureMoved();
        lookAgain = false;
        {
            std::lock_guard lock(mutex_);
            notShown_.clear();
            for (Window window : unmapped) notShown_ += " " + std::to_string(window);
            for (const auto& [window, notice] : withdrawn) notShown_ += " " + std::to_string(window) + " (withdrawn)";
        }
        changed_.notify_all();
        XFlush(display);
        if (XEventsQueued(display, QueuedAlready) == 0 &&
            !waitForServer(display, std::chrono::steady_clock::now() + std::chrono::seconds(1), wake)) {
            lookAgain = true;
        }
    }
    XCloseDisplay(display);
}

}  // namespace tixing::testing
