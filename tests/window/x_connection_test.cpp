#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>

#include <barrier>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/window/x11/monitors.h"
#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {
namespace {

// The program's windows each have a connection of their own, and at its end they close at once. The
// last two connections that have used an extension (as the monitor lookup does) closing together
// would have libXext free its shared record twice, or read it once freed: a crash under
// AddressSanitizer nearly every run, a segmentation fault now and then in a plain build. Two threads
// make every round such a pair.
TEST(XConnection, TheLastTwoClosedAtTheSameMomentOnTheirOwnThreads) {
    constexpr int threads = 2;
    constexpr int rounds = 1000;
    std::barrier together(threads);
    std::mutex opening;
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int round = 0; round < rounds; ++round) {
                std::optional<XConnection> x;
                {
                    // One after the other, as the program's windows open: the first use of an
                    // extension by two connections at once is a race of libXext's too, one the
                    // program never runs, since its panel opens first and alone.
                    std::lock_guard lock(opening);
                    x.emplace();
                    primaryMonitor(x->display(), x->rootWindow());
                }
                together.arrive_and_wait();
                x.reset();
                together.arrive_and_wait();  // both closed before the next round opens either
            }
        });
    }
}

}  // namespace
}  // namespace tixing::platform::window
