#pragma once

#include <vector>

namespace tixing {

// The program's icon, an alarm clock, as every window of it carries it for task bars and window
// switchers. app/tixing.svg is the same drawing for the desktop entry: change both together.
const std::vector<long>& appIcon();

}  // namespace tixing
