#pragma once

#include <cstdint>
#include <string>

namespace tixing {

using PlanId = std::uint64_t;

// A reminder that waits, as the panel lists it.
struct WaitingPlan {
    PlanId id = 0;
    std::string firesAt;    // the time of day it falls due, "HH:MM:SS"
    bool tomorrow = false;  // it falls due on the next calendar day of the local clock
    std::string text;
};

}  // namespace tixing
