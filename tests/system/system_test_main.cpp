/*
 * Prepares GoogleTest and then the display before any test runs.
 */
#include <gtest/gtest.h>

#include "tests/support/own_display.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tixing::testing::giveOwnDisplayWhenAsked();
    return RUN_ALL_TESTS();
}
