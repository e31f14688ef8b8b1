#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/support/process.h"

namespace tixing::testing {
namespace {

using namespace std::chrono_literals;

// The harness starts children by fork for the tests and by posix_spawn for the benchmarks; both
// must hand the child the same start: the environment with the options' changes, its working
// directory, its output captured, and of the test's descriptors only the one kept.
TEST(ProcessTest, ForkedAndSpawnedChildrenStartAlike) {
    ASSERT_EQ(::setenv("TIXING_PROCESS_TEST_REMOVED", "still here", 1), 0);
    // Neither is close-on-exec: only the harness keeps them from the child.
    int kept[2];
    ASSERT_EQ(::pipe(kept), 0);
    const int other = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(other, 0);
    // Given the two descriptors as $1 and $2.
    const std::string script =
        "echo \"$TIXING_PROCESS_TEST_SET ${TIXING_PROCESS_TEST_REMOVED-removed}\"; pwd; echo to-stderr >&2; "
        "[ -e /proc/self/fd/$1 ] && echo kept; [ -e /proc/self/fd/$2 ] && echo leaked; true";
    for (const bool spawn : {false, true}) {
        SCOPED_TRACE(spawn ? "spawned" : "forked");
        ProcessOptions options;
        options.spawn = spawn;
        options.environment = {{"TIXING_PROCESS_TEST_SET", "set"}, {"TIXING_PROCESS_TEST_REMOVED", std::nullopt}};
        options.workingDirectory = "/";
        options.keepOpen = kept[1];
        const auto before = std::chrono::steady_clock::now();
        Process child({"sh", "-c", script, "sh", std::to_string(kept[1]), std::to_string(other)}, options);
        EXPECT_GE(child.startedAt(), before);
        const auto status = child.waitForExit(10s);
        EXPECT_EQ(describeStatus(status), "exit 0");
        EXPECT_EQ(child.output(), "set removed\n/\nto-stderr\nkept\n");
    }
    ::close(kept[0]);
    ::close(kept[1]);
    ::close(other);
    ::unsetenv("TIXING_PROCESS_TEST_REMOVED");
}

// A spawned child that cannot be run must not leave a Process behind, whose pid of -1 would make
// its destructor kill and reap whatever it could; a forked one ends as the shell's would.
TEST(ProcessTest, AProgramThatCannotBeRunThrowsWhenSpawnedAndEndsWith127WhenForked) {
    ProcessOptions options;
    options.spawn = true;
    EXPECT_THROW(Process({"/nonexistent/program"}, options), std::runtime_error);
    Process forked({"/nonexistent/program"});
    EXPECT_EQ(describeStatus(forked.waitForExit(10s)), "exit 127");
}

}  // namespace
}  // namespace tixing::testing
