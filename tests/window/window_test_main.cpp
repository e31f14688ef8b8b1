#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/window/x11/x_connection.h"
#include "tests/support/own_display.h"

int main(int argc, char** argv) {
    tixing::platform::window::initWindowSystem();
    // On whichever window's thread it comes, an X error that is no known harmless race fails the test.
    tixing::platform::window::reportProtocolErrorsTo([](const std::string& line) { ADD_FAILURE() << line; });
    // The panels of these tests keep their glyphs in a cache directory of the run's own, not the user's.
    char cache[] = "/tmp/tixing-window-tests-XXXXXX";
    if (!mkdtemp(cache)) return 1;
    setenv("XDG_CACHE_HOME", cache, 1);
    testing::InitGoogleTest(&argc, argv);
    tixing::testing::giveOwnDisplayWhenAsked();
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
    return status;
}
