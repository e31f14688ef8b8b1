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
    EXPECT_GE(liveTasks(), 1u) << "the starter did not wait for its task";
    release = true;
    waitForAllTasks();
    EXPECT_EQ(finished.load(), 2);
    EXPECT_EQ(liveTasks(), 0u);
}

TEST(Tasks, AFailingTaskEndsAloneAndQuietly) {
    std::atomic<bool> otherRan = false;
    startTask([] { throw std::runtime_error("fails"); });
    startTask([] { throw 42; });
    startTask([&] { otherRan = true; });
    waitForAllTasks();
    EXPECT_TRUE(otherRan);
    EXPECT_EQ(liveTasks(), 0u);
}

}  // namespace
}  // namespace tixing::platform
