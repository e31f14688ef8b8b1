#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/window/dispatcher.h"
#include "platform/window/x11/events.h"
#include "platform/window/x11/geometry.h"
#include "platform/window/x11/scale.h"
#include "services/function.h"

namespace tixing {

namespace platform::window {
class Entry;
class PopupMenu;
class Root;
}  // namespace platform::window

// One top-level window of the program with its own root and event loop: the input panel or a
// notice. It is built, set up, filled and looped on one thread, in this order: constructor,
// preConfig, the content (drawInput and rightKey, or drawTest and autoClose), endConfig.
class Interface {
public:
    Interface(int width, int height);
    ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // The floating window every Interface is.
    std::pair<int, int> getCenterPos() const;
    // Where the input panel sits: in the lower-right corner, above where a task bar usually is.
    std::pair<int, int> getCornerPos() const;
    void preConfig(int x, int y);
    void newpos(const platform::window::PointerEvent& event);
    void move(const platform::window::PointerEvent& event);
    void endConfig();

    // The input panel.
    void drawInput();
    void rightKey();
    void rmenu(const platform::window::PointerEvent& event);
    void confirm();

    // A notice.
    void drawTest(const std::string& text);
    void autoClose(int duration);
    // The countdown, on a thread of its own: it reaches the window only through its dispatcher, so
    // it never touches a window, or this object, that has gone.
    static void refresh(std::shared_ptr<platform::window::Dispatcher> window, platform::window::Root& root,
                        int leftTime);

    // The window's state, in the order it is set up.
    std::unique_ptr<platform::window::Root> root;
    std::unique_ptr<platform::window::PopupMenu> menu;
    int mouseX = 0;
    int mouseY = 0;
    platform::window::Entry* timeText = nullptr;  // owned by root, like every control
    platform::window::Entry* inputText = nullptr;
    int winXPos = 0;
    int winYPos = 0;
    Function func;
    int winWidth;  // the window's and its controls' figures are those of a 96-dpi screen
    int winHight;
    // The primary monitor and the display's scale, read once at construction like the screen
    // always was: every figure above and in the content goes through scale on its way to the screen.
    platform::window::Scale scale;
    platform::window::Point monitorOrigin;
    int realWinXMaxPos;  // the monitor's width and height in device pixels
    int realWinYMaxPos;

private:
    platform::window::Rect monitor() const;
    platform::window::Size scaledSize() const;
};

}  // namespace tixing
