#include "ui/interface.h"

#include "platform/window/color.h"
#include "platform/window/popup_menu.h"
#include "platform/window/root.h"
#include "ui/app_icon.h"
#include "ui/placement.h"

namespace tixing {

using namespace platform::window;

Interface::Interface(int width, int height)
    : root(std::make_unique<Root>()),
      winWidth(width),
      winHight(height),
      realWinXMaxPos(root->screenSize().width),
      realWinYMaxPos(root->screenSize().height) {
    root->setIcon(appIcon());
}

Interface::~Interface() = default;

std::pair<int, int> Interface::getCenterPos() const {
    Point centre = centredPosition({realWinXMaxPos, realWinYMaxPos}, {winWidth, winHight});
    return {centre.x, centre.y};
}

void Interface::preConfig(int x, int y) {
    winXPos = x;
    winYPos = y;
    root->setBorderless(true);
    root->setFixedGeometry({winXPos, winYPos, winWidth, winHight});
    root->setOpacity(0.6);
    root->setBackground(Color::named("grey"));
}

void Interface::newpos(const PointerEvent& event) {
    mouseX = event.window.x;
    mouseY = event.window.y;
}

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
