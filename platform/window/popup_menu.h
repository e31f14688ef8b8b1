#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/geometry.h"
#include "platform/window/root.h"
#include "platform/window/text.h"
#include "platform/window/window_painter.h"

namespace tixing::platform::window {

// A popup menu of its window: an override-redirect window posted at a point of the screen that
// holds the pointer and keyboard while it is up. Choosing an item (a click on it, or releasing a
// held button over it) takes the menu down and runs the item's action; a click anywhere else or
// Escape only takes it down. It has no tear-off entry.
class PopupMenu final : private Root::Companion {
public:
    PopupMenu(Root& owner, Font font);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    void addItem(std::string text, std::function<void()> action);
    void post(Point screenPoint);
    void dismiss();

private:
    struct Item {
        std::string text;
        std::function<void()> action;
    };

    ::Window xWindow() const override { return xWindow_; }
    void handle(const XEvent& event) override;
    void choose(Point menuPoint);
    int itemAt(Point menuPoint) const;
    void setActive(int index);
    Size layoutSize() const;
    void paint();

    Root& owner_;
    Font font_;
    int border_;
    int paddingX_;
    int paddingY_;
    int minimumWidth_;
    std::vector<Item> items_;
    ::Window xWindow_ = None;
    std::unique_ptr<WindowPainter> painter_;
    Size size_;
    int itemHeight_ = 0;
    int active_ = -1;
    bool posted_ = false;
    bool armed_ = false;  // a release chooses only after the pointer has been over an item or pressed
};

}  // namespace tixing::platform::window
