#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/window/x11/geometry.h"
#include "platform/window/root.h"
#include "platform/window/text/text.h"
#include "platform/window/x11/window_painter.h"

namespace tixing::platform::window {

// A popup menu of its window: an override-redirect window posted at a point of the screen that
// holds the pointer and keyboard while it is up. Choosing an item (a click on it, or releasing a
// held button over it) takes the menu down and runs the item's action; a click anywhere else or
// Escape only takes it down. It has no tear-off entry. A menu taller than the screen shows as much
// as fits and scrolls with the mouse wheel.
class PopupMenu final : private Root::Companion {
public:
    // maxItemEms: how wide an item may be, in ems of the font; a longer text is cut with "…".
    // 0 leaves items as wide as their texts.
    PopupMenu(Root& owner, Font font, int maxItemEms = 0);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    void addItem(std::string text, std::function<void()> action);
    void addSeparator();
    // Takes every item away, so that the menu can be filled afresh before it is posted again.
    void clear();
    void post(Point screenPoint);
    void dismiss();

private:
    struct Item {
        std::string text;
        std::function<void()> action;
        bool separator = false;
        int top = 0;  // within the menu's content, laid out when it is posted
        int height = 0;
    };

    ::Window xWindow() const override { return xWindow_; }
    void handle(const XEvent& event) override;
    void choose(Point menuPoint);
    int itemAt(Point menuPoint) const;
    void setActive(int index);
    void scrollBy(int pixels);
    int maxTextWidth() const;
    const TextLine& lineOf(const Item& item);
    int estimatedWidth(std::string_view text);
    Size layOut(int maxHeight);
    void paint();

    Root& owner_;
    Font font_;
    int maxItemEms_;
    // The look's figures at the display's scale.
    int border_;
    int paddingX_;
    int paddingY_;
    int minimumWidth_;
    int separatorHeight_;
    int separatorLine_;
    std::vector<Item> items_;
    // The rows' texts laid out in this posting: those in view, and those scrolled into view.
    std::unordered_map<std::string, std::unique_ptr<TextLine>> lines_;
    // Each text's size, laid out or, for a row not yet in view, its width estimated; kept from one
    // posting to the next.
    struct TextSize {
        Size size;  // an estimate's height is 0
        bool laidOut = false;
    };
    std::unordered_map<std::string, TextSize> sizes_;
    std::unordered_map<std::string, int> advances_;  // each character's alone, by its UTF-8, in Pango units
    ::Window xWindow_ = None;
    std::unique_ptr<WindowPainter> painter_;
    Size size_;
    int contentHeight_ = 0;
    int scroll_ = 0;  // how far the content is scrolled up, in pixels
    int rowHeight_ = 0;
    int active_ = -1;
    bool posted_ = false;
    bool armed_ = false;  // a release chooses only after the pointer has been over an item or pressed
};

}  // namespace tixing::platform::window
