#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/speech_off.h"
#include "tests/support/waiting_reminders.h"
#include "platform/tasks.h"
#include "platform/window/controls/entry.h"
#include "services/function.h"
#include "tests/support/process_counts.h"
#include "tests/support/x_probe.h"
#include "tests/window/window_on_thread.h"
#include "ui/interface.h"

namespace tixing::testing {
namespace {

constexpr int reminderCount = 2000;
// What a waiting reminder may add to resident memory: several times what its thread takes (a
// stack touched only a little, and the sanitizers' own records of every thread), far below what a
// reminder that kept a window or a font context of its own would.
#if defined(__SANITIZE_THREAD__)
constexpr double kibibytesPerReminder = 2048;  // ThreadSanitizer keeps about 1 MiB for every thread
#elif defined(__SANITIZE_ADDRESS__)
constexpr double kibibytesPerReminder = 320;  // AddressSanitizer about 110 KiB
#else
constexpr double kibibytesPerReminder = 64;  // about 16 KiB
#endif

bool confirmationMapped(XProbe& probe) {
    for (Window window : probe.windowsOf(getpid())) {
        Geometry geometry = probe.geometry(window);
        if (geometry.width == 600 && geometry.height == 50 && probe.viewable(window)) return true;
    }
    return false;
}

// ThreadSanitizer starts a thread of its own with the first thread of the process, which then
// counts with those at the start. A joined thread stays listed in /proc a moment after it has ended.
void startAndEndAThread() {
    pid_t thread = 0;
    std::thread([&] { thread = gettid(); }).join();
    waitUntil([&] { return !std::filesystem::exists("/proc/self/task/" + std::to_string(thread)); });
}

// Its own process under ctest: the stop it requests at the end reaches no other test.
TEST(ManyReminders, TwoThousandWaitingLeaveThePanelAnsweringAndMemoryBoundedAndEndOnAStop) {
    keepSpeechOffTheNetwork();
    startAndEndAThread();
    const std::size_t threadsAtStart = threadCount();
    XProbe probe;
    const std::string dueLater = timeTextHalfADayAhead();
    {
        // The panel as the program's main builds it, its time field set like the reminders': left
        // at the time it was built, a press in that second would give a reminder due at once.
        WindowOnThread panel(WindowOnThread::BuiltBy{[&](const auto& built) {
            Interface window(200, 100);
            auto [x, y] = window.getCornerPos();
            window.preConfig(x, y);
            window.drawInput();
            window.timeText->setText(dueLater);
            window.rightKey();
            built(*window.root);
            window.endConfig();
        }});
        ASSERT_TRUE(probe.waitFor("panel.xWindow() on screen", [&] { return probe.viewable(panel.xWindow()); }));
        const double residentWithPanel = residentMebibytes().value_or(0);

        const Function function;
        for (int i = 0; i < reminderCount; ++i) function.openPlan("提醒 " + std::to_string(i), dueLater);
        ASSERT_EQ(platform::liveTasks(), static_cast<std::size_t>(reminderCount));

        Geometry at = probe.geometry(panel.xWindow());
        probe.click(1, at.x + 100, at.y + 81);  // the button
        // Far above the 100 ms the panel is meant to take, even so: what this catches is a panel
        // starved or blocked by the reminders.
        EXPECT_TRUE(
            probe.waitFor("the confirmation on screen", [&] { return confirmationMapped(probe); }, std::chrono::seconds(2)));
        const double resident = residentMebibytes().value_or(0);
        EXPECT_LT(resident - residentWithPanel, reminderCount * kibibytesPerReminder / 1024)
            << resident << " MiB resident with " << reminderCount << " reminders waiting, " << residentWithPanel
            << " MiB with the panel alone";

        platform::requestStop();
        // The waiting reminders see the stop at their next poll, a tenth of a second away; the
        // confirmation ends with its window.
        EXPECT_TRUE(waitUntil([] { return platform::liveTasks() == 0; }, std::chrono::seconds(10)))
            << platform::liveTasks() << " tasks still running";
    }
    // A thread leaves the process a little after its task has counted as ended. Two thousand of them
    // leaving at once usually take a second or two, but under AddressSanitizer on a machine whose
    // other cores were busy, only 410 had left after five seconds: what this waits for is that they
    // all go, not how fast.
    EXPECT_TRUE(waitUntil([&] { return threadCount() == threadsAtStart; }, std::chrono::seconds(30)))
        << threadCount() << " threads, " << threadsAtStart << " at the start";
}

}  // namespace
}  // namespace tixing::testing
