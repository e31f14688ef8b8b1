#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/menu_row_texts.h"
#include "platform/window/root.h"
#include "platform/window/text/text.h"
#include "platform/window/x11/geometry.h"
#include "platform/window/x11/window_painter.h"

namespace tixing::platform::window {

// A popup menu of its window: an override-redirect window posted at a point of the screen that
// holds the pointer and keyboard while it is up. Choosing an item (a click on it, or releasing a
// held button over it) takes the menu down and runs the item's action; a click anywhere else or
// Escape only takes it down. It has no tear-off entry.
//
// Its items come in two parts: the body, and the foot below a separator. A menu taller than the
// monitor it opens on fills the monitor's height, and its body scrolls between two arrow rows, as
// toolkits' menus do, while the foot stays in view below them. The wheel scrolls the body, and so
// does the pointer resting on an arrow; an arrow at the end the body cannot scroll further is
// shown inactive.
class PopupMenu final : private Root::Companion {
public:
    // maxItemEms: how wide an item may be, in ems of the font; a longer text is cut with "…".
    // 0 leaves items as wide as their texts.
    PopupMenu(Root& owner, Font font, int maxItemEms = 0);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    void addItem(std::string text, std::function<void()> action);
    void addFootItem(std::string text, std::function<void()> action);
    // Takes every item away, so that the menu can be filled afresh before it is posted again.
    void clear();
    void post(Point screenPoint);
    void dismiss();

private:
    struct Item {
        std::string text;
        std::function<void()> action;
        MenuRowTexts::Shown shown;  // found when posted
    };
    // What a point of the menu is over.
    struct Spot {
        enum Kind { outside, nothing, body, foot, upArrow, downArrow } kind = outside;
        int index = -1;  // of a body or foot item
        bool operator==(const Spot&) const = default;
        bool item() const { return kind == body || kind == foot; }
    };
    using Clock = std::chrono::steady_clock;

    // Root::Companion
    ::Window xWindow() const override { return xWindow_; }
    void handle(const XEvent& event) override;
    std::optional<Clock::time_point> deadline() const override { return arrowScrollDue_; }
    void timedOut() override;

    Item* itemOf(Spot spot);
    Spot spotAt(Point menuPoint) const;
    bool pointAt(Point menuPoint);  // whether the menu looks otherwise now
    void choose(Point menuPoint);
    bool canScroll(int direction) const;
    void scrollBy(int pixels);

    static std::string_view shownText(const Item& item) { return {item.text.data(), item.shown.length}; }
    Size layOut(int maxHeight);

    // Where the parts are, from the menu's top.
    int bodyTop() const { return border_ + (scrolls_ ? arrowHeight_ : 0); }
    int footTop() const { return bodyTop() + bodyView_ + (scrolls_ ? arrowHeight_ : 0) + separatorAbove(); }
    int separatorAbove() const { return !body_.empty() && !foot_.empty() ? separatorHeight_ : 0; }

    void paint();
    void paintRow(cairo_t* cr, Rect row, const Item& item, bool active);
    void paintArrow(cairo_t* cr, Rect row, int direction);

    Root& owner_;
    // The look's figures at the display's scale.
    int border_;
    int paddingX_;
    int paddingY_;
    int minimumWidth_;
    int separatorHeight_;
    int separatorLine_;
    int arrowHeight_;
    int arrowSize_;
    int arrowStep_;
    MenuRowTexts texts_;
    std::vector<Item> body_;
    std::vector<Item> foot_;
    ::Window xWindow_ = None;
    std::unique_ptr<WindowPainter> painter_;
    Size size_;
    bool scrolls_ = false;
    int bodyView_ = 0;  // the height of the body in view
    int scroll_ = 0;    // how far the body is scrolled up, in pixels
    int rowHeight_ = 0;
    Spot active_;
    int arrowDirection_ = 0;  // of the arrow the pointer rests on: -1 up, 1 down, 0 none
    std::optional<Clock::time_point> arrowScrollDue_;
    bool posted_ = false;
    bool armed_ = false;  // a release chooses only after the pointer has been over an item or pressed
};

}  // namespace tixing::platform::window
