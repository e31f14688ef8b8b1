/*
 * Checks that the slots held never exceed the count, that waiting callers are served once a slot
 * comes back, and how long a wait for a give-back lasts. A slot is held by the object take()
 * returns and goes back when that object is destroyed or reset.
 */
#include "platform/queued_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace tixing::platform {
namespace {

using namespace std::chrono_literals;

TEST(QueuedSlots, HoldsNoMoreThanItsCountAtOnceAndEveryCallerGetsItsTurn) {
    constexpr std::size_t count = 3;
    constexpr int callers = 40;
    QueuedSlots slots(count);
    std::atomic<int> holding = 0;
    std::atomic<int> most = 0;
    std::atomic<int> served = 0;
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < callers; ++i) {
            threads.emplace_back([&] {
                const auto slot = slots.take();
                ASSERT_TRUE(slot);
                const int now = ++holding;
                int seen = most.load();
                // A failed exchange reloads seen, so the loop ends once this count is stored or
                // another thread has stored one as high.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                // Counted down before slot is destroyed at the end of the lambda; the other way
                // round, the next holder could be counted as a fourth.
                --holding;
                ++served;
            });
        }
    }
    // The jthreads joined when the block ended, so the counts are final.
    EXPECT_EQ(served, callers);
    EXPECT_LE(most, static_cast<int>(count));
}

TEST(QueuedSlots, ACallerWaitsWhileAllAreHeldAndAWaitForAGiveBackEndsWithIt) {
    QueuedSlots slots(1);
    auto held = slots.take();
    ASSERT_TRUE(held);
    // No give-back: the wait lasts until its deadline.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(slots.waitForAGiveBack(start + 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    std::atomic<bool> taken = false;
    std::jthread waiter([&] {
        const auto slot = slots.take();
        taken = true;
    });
    std::jthread givesBack([&] {
        // Long before the deadline below, which only keeps a broken wait from hanging the test.
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(taken) << "a slot was handed out while the only one was held";
        held.reset();
    });
    EXPECT_TRUE(slots.waitForAGiveBack(std::chrono::steady_clock::now() + 10s));
    waiter.join();
    EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace tixing::platform
