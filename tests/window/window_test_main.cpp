#include <gtest/gtest.h>

#include <string>

#include "platform/window/x_connection.h"

int main(int argc, char** argv) {
    tixing::platform::window::initWindowSystem();
    // On whichever window's thread it comes, an X error that is no known harmless race fails the test.
    tixing::platform::window::reportProtocolErrorsTo([](const std::string& line) { ADD_FAILURE() << line; });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
