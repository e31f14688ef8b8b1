#include <gtest/gtest.h>

#include <string>

#include "platform/window/x11/x_connection.h"
#include "tests/support/own_display.h"

int main(int argc, char** argv) {
    tixing::platform::window::initWindowSystem();
    // On whichever window's thread it comes, an X error that is no known harmless race fails the test.
    tixing::platform::window::reportProtocolErrorsTo([](const std::string& line) { ADD_FAILURE() << line; });
    testing::InitGoogleTest(&argc, argv);
    tixing::testing::giveOwnDisplayWhenAsked();
    return RUN_ALL_TESTS();
}
