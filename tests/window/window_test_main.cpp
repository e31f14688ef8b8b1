#include <gtest/gtest.h>

#include "platform/window/x_connection.h"

int main(int argc, char** argv) {
    tixing::platform::window::initWindowSystem();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
