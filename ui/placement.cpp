#include "ui/placement.h"

namespace tixing {

using platform::window::Point;
using platform::window::Rect;
using platform::window::Size;

Point centredPosition(Rect monitor, Size window) {
    // C++ division of integers cuts towards zero, as the centring wants.
    return {monitor.x + (monitor.width - window.width) / 2, monitor.y + (monitor.height - window.height) / 2};
}

Point panelPosition(Rect monitor, Size panel, int bottomMargin) {
    return {monitor.x + monitor.width - panel.width, monitor.y + monitor.height - panel.height - bottomMargin};
}

}  // namespace tixing
