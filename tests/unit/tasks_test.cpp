/*
 * Exercises the shared set of background tasks: how they start, how they are waited for, what
 * their exceptions do and how a stop ends their sleeps. The tasks write to flags and counters on
 * the test's own stack, so each test waits for them all before it returns. A task that has to be
 * still running at some point spins on a flag that the test sets later.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/tasks.h"

namespace tixing::platform {
namespace {

TEST(Tasks, StartReturnsAtOnceAndTheWaitCoversTasksStartedByTasks) {
    std::atomic<bool> release = false;
    std::atomic<int> finished = 0;
    startTask([&] {
        while (!release) std::this_thread::yield();
        // A task may start another; the wait must cover it too.
        startTask([&] { ++finished; });
        ++finished;
    });
    // The task can't end before release is set, so this count doesn't race with it.
    EXPECT_GE(liveTasks(), 1u) << "the starter did not wait for its task";
    release = true;
    waitForAllTasks();
    EXPECT_EQ(finished.load(), 2);
    EXPECT_EQ(liveTasks(), 0u);
}

TEST(Tasks, AFailingTaskEndsAloneAndQuietly) {
    std::atomic<bool> otherRan = false;
    startTask([] { throw std::runtime_error("fails"); });
    // An int is no std::exception, so a handler for that type alone would let this one through.
    startTask([] { throw 42; });
    startTask([&] { otherRan = true; });
    waitForAllTasks();
    EXPECT_TRUE(otherRan);
    EXPECT_EQ(liveTasks(), 0u);
}

TEST(Tasks, AWaitWithATokenEndsWhenItsStopIsAskedForWhileTasksStillRun) {
    std::atomic<bool> release = false;
    startTask([&] {
        while (!release) std::this_thread::yield();
    });
    std::stop_source interrupt;
    std::thread interrupter([&] { interrupt.request_stop(); });
    // False tells that the stop ended the wait; the task is still held by release.
    EXPECT_FALSE(waitForAllTasks(interrupt.get_token()));
    interrupter.join();
    release = true;
    // Nobody asks this token to stop, so true can only come from the tasks' end.
    EXPECT_TRUE(waitForAllTasks(std::stop_source().get_token()));
    EXPECT_EQ(liveTasks(), 0u);
}

// Its own process under ctest, so the stop it requests reaches no other test.
TEST(Tasks, AStopEndsSleepsAtOnceAndSleepsThatFollow) {
    using Clock = std::chrono::steady_clock;
    EXPECT_TRUE(sleepUnlessStopped(Clock::now() + std::chrono::milliseconds(20)));
    std::atomic<bool> sleeperSawStop = false;
    // The stop may come before or during this sleep; either way it must return false long before
    // the hour.
    startTask([&] { sleeperSawStop = !sleepUnlessStopped(Clock::now() + std::chrono::hours(1)); });
    requestStop();
    waitForAllTasks();
    EXPECT_TRUE(sleeperSawStop);
    EXPECT_TRUE(stopRequested());
    EXPECT_FALSE(sleepUnlessStopped(Clock::now() + std::chrono::hours(1)));
}

}  // namespace
}  // namespace tixing::platform
