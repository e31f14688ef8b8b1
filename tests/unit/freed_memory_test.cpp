#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "platform/freed_memory.h"

namespace tixing::platform {
namespace {

// A burst of notices closing together: each thread gives its memory back at the same moment. Under
// a sanitizer this is the process's first trim, the one that can fault when two meet.
TEST(FreedMemory, ThreadsEndingTogetherGiveTheirMemoryBackSafely) {
    constexpr int threads = 64;
    std::latch start(threads);
    std::vector<std::jthread> closing;
    for (int i = 0; i < threads; ++i) {
        closing.emplace_back([&] {
            start.arrive_and_wait();
            returnFreedMemory();
        });
    }
}

}  // namespace
}  // namespace tixing::platform
