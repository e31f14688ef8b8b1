/*
 * Places a window on the primary monitor, styles it and lets a left-button drag move it. Sizes
 * pass through scale, but positions are already device pixels, so getCornerPos feeds preConfig
 * unscaled. endConfig comes last, as it stays in the event loop.
 */
#include "ui/interface.h"

#include "platform/window/x11/color.h"
#include "platform/window/popup_menu.h"
#include "platform/window/root.h"
#include "ui/app_icon.h"
#include "ui/placement.h"

namespace tixing {

using namespace platform::window;

namespace {

// Where a desktop's task bar usually is, below the panel.
constexpr int taskBarMargin = 40;

}  // namespace

// root must stay declared before scale and the monitor fields: members initialise in declaration
// order, and these read it.
Interface::Interface(int width, int height)
    : root(std::make_unique<Root>()),
      winWidth(width),
      winHight(height),
      scale(root->scale()),
      monitorOrigin(root->primaryMonitor().topLeft()),
      realWinXMaxPos(root->primaryMonitor().width),
      realWinYMaxPos(root->primaryMonitor().height) {
    root->setIcon(appIcon());
}

// Defined here, where Root and PopupMenu are complete types, as unique_ptr needs to delete them.
Interface::~Interface() = default;

Rect Interface::monitor() const { return {monitorOrigin.x, monitorOrigin.y, realWinXMaxPos, realWinYMaxPos}; }

Size Interface::scaledSize() const { return scale(Size{winWidth, winHight}); }

std::pair<int, int> Interface::getCenterPos() const {
    Point centre = centredPosition(monitor(), scaledSize());
    return {centre.x, centre.y};
}

std::pair<int, int> Interface::getCornerPos() const {
    Point corner = panelPosition(monitor(), scaledSize(), scale(taskBarMargin));
    return {corner.x, corner.y};
}

void Interface::preConfig(int x, int y) {
    winXPos = x;
    winYPos = y;
    root->setBorderless(true);
    Size size = scaledSize();
    root->setFixedGeometry({winXPos, winYPos, size.width, size.height});
    root->setOpacity(0.6);
    root->setBackground(Color::named("grey"));
}

void Interface::newpos(const PointerEvent& event) {
    mouseX = event.window.x;
    mouseY = event.window.y;
}

// Pressed at (30, 20) and dragged to (35, 18), a window at (100, 100) goes to (105, 98), bringing
// the grabbed point back under the pointer.
void Interface::move(const PointerEvent& event) {
    Point current = root->position();
    root->move({event.window.x - mouseX + current.x, event.window.y - mouseY + current.y});
}

void Interface::endConfig() {
    root->onLeftMotion([this](const PointerEvent& event) { move(event); });
    root->onLeftPress([this](const PointerEvent& event) { newpos(event); });
    root->run();
}

}  // namespace tixing
