#pragma once

namespace tixing::testing {

// When TIXING_TEST_OWN_DISPLAY is set, gives the test process a private display of its own
// (Xvfb + openbox, as the shared test display is), started before its first test and named in
// DISPLAY for it and every program it starts. With a display each, the display suites run side by
// side (ctest -j) without one test's windows or synthesised input reaching another's. Call it from
// main, after InitGoogleTest: a listing of the tests starts no display.
void giveOwnDisplayWhenAsked();

}  // namespace tixing::testing
