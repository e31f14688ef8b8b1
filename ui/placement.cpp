#include "ui/placement.h"

namespace tixing {

using platform::window::Point;
using platform::window::Size;

Point centredPosition(Size screen, Size window) {
    // C++ division of integers cuts towards zero, as the centring wants.
    return {(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

Point panelPosition(Size screen, Size panel) {
    constexpr int taskBarMargin = 40;
    return {screen.width - panel.width, screen.height - panel.height - taskBarMargin};
}

}  // namespace tixing
