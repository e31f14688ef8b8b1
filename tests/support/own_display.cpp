#include "tests/support/own_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/support/private_display.h"

namespace tixing::testing {
namespace {

class OwnDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>();
        // Before any test starts a thread, so that nothing reads the environment meanwhile.
        setenv("DISPLAY", display_->name().c_str(), 1);
    }
    void TearDown() override { display_.reset(); }

private:
    std::unique_ptr<PrivateDisplay> display_;
};

}  // namespace

void giveOwnDisplayWhenAsked() {
    const char* asked = std::getenv("TIXING_TEST_OWN_DISPLAY");
    if (asked == nullptr || *asked == '\0') return;
    ::testing::AddGlobalTestEnvironment(new OwnDisplay);  // GoogleTest owns it
}

}  // namespace tixing::testing
