#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/x_probe.h"
#include "tests/window/window_on_thread.h"

namespace tixing::testing {
namespace {

using platform::window::Rect;
using platform::window::Root;

void smallWindow(Root& root) { root.setFixedGeometry(Rect{10, 10, 50, 40}); }

TEST(Dispatcher, RunsWorkOnTheWindowsThreadWhileTheCallerWaits) {
    std::thread::id windowThread;
    WindowOnThread window([&](Root&) { windowThread = std::this_thread::get_id(); });
    std::thread::id ranOn;
    bool finished = false;
    ASSERT_TRUE(window.dispatcher().call([&] {
        std::this_thread::sleep_for(50ms);  // the caller must still be waiting when this ends
        ranOn = std::this_thread::get_id();
        finished = true;
    }));
    EXPECT_TRUE(finished);
    EXPECT_EQ(ranOn, windowThread);
}

TEST(Dispatcher, RethrowsWhatTheWorkThrows) {
    WindowOnThread window(smallWindow);
    EXPECT_THROW(window.dispatcher().call([] { throw std::runtime_error("failed on the window's thread"); }),
                 std::runtime_error);
    EXPECT_TRUE(window.dispatcher().call([] {}));  // and the window goes on
}

TEST(Dispatcher, ACallAfterTheWindowIsGoneReturnsAtOnce) {
    auto window = std::make_unique<WindowOnThread>(smallWindow);
    auto dispatcher = window->sharedDispatcher();
    ASSERT_TRUE(dispatcher->call([&] { window->root().destroy(); }));
    ASSERT_TRUE(waitUntil([&] { return window->ended(); }));
    EXPECT_TRUE(dispatcher->gone());
    bool ran = false;
    EXPECT_FALSE(dispatcher->call([&] { ran = true; }));
    EXPECT_FALSE(ran);
    window.reset();
    EXPECT_FALSE(dispatcher->call([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(Dispatcher, ACallFromTheWindowsOwnThreadRunsInline) {
    WindowOnThread window(smallWindow);
    bool nestedRan = false;
    ASSERT_TRUE(window.dispatcher().call([&] { EXPECT_TRUE(window.dispatcher().call([&] { nestedRan = true; })); }));
    EXPECT_TRUE(nestedRan);
}

TEST(Dispatcher, ManyThreadsCallingAtOnceEachRunExactlyOnce) {
    WindowOnThread window(smallWindow);
    constexpr int threads = 16;
    constexpr int callsEach = 200;
    int counter = 0;  // touched only on the window's thread
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < callsEach; ++i) EXPECT_TRUE(window.dispatcher().call([&] { ++counter; }));
        });
    }
    for (auto& caller : callers) caller.join();
    int total = 0;
    ASSERT_TRUE(window.dispatcher().call([&] { total = counter; }));
    EXPECT_EQ(total, threads * callsEach);
}

// Each caller wakes the window's loop once its work is queued. Counts those wakes on the window's
// thread, where the loop would have read them, until there have been `expected` or the deadline.
int queuedWakes(int wakeFd, int expected, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    int wakes = 0;
    while (wakes < expected) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{wakeFd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        std::uint64_t count = 0;
        if (read(wakeFd, &count, sizeof count) == sizeof count) wakes += static_cast<int>(count);
    }
    return wakes;
}

TEST(Dispatcher, CallersWaitingWhenTheWindowGoesAreReleased) {
    auto window = std::make_unique<WindowOnThread>(smallWindow);
    auto dispatcher = window->sharedDispatcher();
    constexpr int callers = 8;
    std::atomic<int> refused = 0;
    int queuedBeforeTheDestroy = 0;
    std::vector<std::thread> threads;
    // The window is destroyed while its thread is busy with this work, once every caller is queued
    // behind it: each must be refused rather than left waiting.
    ASSERT_TRUE(dispatcher->call([&] {
        for (int i = 0; i < callers; ++i) {
            threads.emplace_back([&] {
                if (!dispatcher->call([] {})) ++refused;
            });
        }
        queuedBeforeTheDestroy = queuedWakes(dispatcher->wakeFd(), callers, 10s);
        window->root().destroy();
    }));
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(queuedBeforeTheDestroy, callers);
    EXPECT_EQ(refused.load(), callers);
    EXPECT_TRUE(dispatcher->gone());
    // One arriving afterwards is refused at once.
    bool ran = false;
    EXPECT_FALSE(dispatcher->call([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tixing::testing
