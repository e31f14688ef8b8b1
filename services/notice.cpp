#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "platform/freed_memory.h"
#include "platform/queued_slots.h"
#include "platform/settings.h"
#include "platform/tasks.h"
#include "services/function.h"
#include "ui/interface.h"

namespace tixing {
namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

// A notice whose connection the X server refuses (it is full of other programs' clients, or
// refuses for another reason) tries again each time another notice closes, and every second
// without one, until this long after its first try; then it is dropped.
constexpr auto refusedRetriesFor = 30s;
constexpr auto refusedRetryEvery = 1s;

// Every notice holds an X connection of its own, and an X server lets only so many clients connect
// (256 by default): a burst of notices would leave some unshown and other programs unable to start.
// So a notice takes one of these slots before it connects and gives it back when its window has
// gone; one that finds them all held waits its turn. Process-wide, like the task count.
platform::QueuedSlots& noticeConnections() {
    // Never destroyed: notice tasks may outlive static destructors.
    static auto* slots = new platform::QueuedSlots(platform::readNoticeConnectionLimit());
    return *slots;
}

// The notice's window, connected; nothing when the program is asked to stop meanwhile. Throws
// when the X server has refused it for too long.
std::unique_ptr<Interface> connectNotice() {
    const auto giveUp = steady_clock::now() + refusedRetriesFor;
    for (;;) {
        try {
            return std::make_unique<Interface>(600, 50);
        } catch (const std::runtime_error&) {
            if (steady_clock::now() >= giveUp) throw;
        }
        if (!noticeConnections().waitForAGiveBack(std::min(steady_clock::now() + refusedRetryEvery, giveUp))) {
            return nullptr;
        }
    }
}

// A notice that waits its turn comes late but whole: shown, counting down from its start, and
// spoken when it comes rather than ahead of it.
void showNotice(std::string text, int duration) {
    const auto slot = noticeConnections().take();
    if (!slot) return;
    const auto window = connectNotice();
    if (!window) return;
    // Spoken alongside, never waited for: the banner shows however the speech fares.
    platform::startTask([text] { Function().speak(text); });
    auto [x, y] = window->getCenterPos();
    window->preConfig(x, y);
    window->drawTest(text);
    window->autoClose(duration);
    window->endConfig();
}

}  // namespace

void Function::notice(std::string text, int duration) const {
    // A Function of the task's own: the one this was called on may be gone before the task ends.
    platform::startTask(
        [text = std::move(text), duration]() mutable { Function().noticeThread(std::move(text), duration); });
}

void Function::noticeThread(std::string text, int duration) const {
    showNotice(std::move(text), duration);
    // What a notice's window, text and connection took was freed on this thread. Given back as
    // each closes, not only by the last of a burst: the heaps of notices still open are trimmed as
    // well, and stay smaller. A trim takes a few milliseconds, more in a burst, here, after the
    // notice has gone and given its connection's turn on.
    platform::returnFreedMemory();
}

}  // namespace tixing
