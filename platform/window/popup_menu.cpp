#include "platform/window/popup_menu.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/utf8.h"
#include "platform/window/x11/monitors.h"

namespace tixing::platform::window {
namespace {

// The usual light look of a desktop menu.
const Color menuBackground = Color::named("#d9d9d9");
const Color menuBorder = Color::named("#7f7f7f");
const Color activeBackground = Color::named("#ececec");
const Color menuText = Color::named("black");
// At 96 dpi; the menu grows with the display's scale, as its text does.
constexpr int border = 1;
constexpr int paddingX = 12;
constexpr int paddingY = 3;
constexpr int minimumWidth = 60;
constexpr int separatorHeight = 7;  // a line of separatorLine pixels in its middle
constexpr int separatorLine = 1;
constexpr int wheelRows = 3;  // rows scrolled by one step of the mouse wheel

// The window manager may still hold the pointer for a moment, finishing the click that opened the
// menu; like other menus, keep asking for a little while.
template <typename Grab>
bool grabSoon(Grab grab) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (grab() == GrabSuccess) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

PopupMenu::PopupMenu(Root& owner, Font font, int maxItemEms)
    : owner_(owner),
      font_(std::move(font)),
      maxItemEms_(maxItemEms),
      border_(owner.scale()(border)),
      paddingX_(owner.scale()(paddingX)),
      paddingY_(owner.scale()(paddingY)),
      minimumWidth_(owner.scale()(minimumWidth)),
      separatorHeight_(owner.scale()(separatorHeight)),
      separatorLine_(owner.scale()(separatorLine)) {
    owner_.addCompanion(*this);
}

PopupMenu::~PopupMenu() {
    dismiss();
    owner_.removeCompanion(*this);
}

void PopupMenu::addItem(std::string text, std::function<void()> action) {
    items_.push_back({std::move(text), std::move(action)});
}

void PopupMenu::addSeparator() { items_.push_back({{}, {}, true}); }

void PopupMenu::clear() {
    dismiss();
    items_.clear();
}

int PopupMenu::maxTextWidth() const {
    if (maxItemEms_ <= 0) return -1;
    return std::max(0, static_cast<int>(maxItemEms_ * emWidth(owner_.pango(), font_)) - 2 * paddingX_);
}

const TextLine& PopupMenu::lineOf(const Item& item) {
    std::unique_ptr<TextLine>& line = lines_[item.text];
    if (!line) {
        line = std::make_unique<TextLine>(owner_.pango(), font_, item.text, maxTextWidth());
        sizes_[item.text] = {line->size(), true};
    }
    return *line;
}

int PopupMenu::estimatedWidth(std::string_view text) {
    // The sum of its characters' advances, each measured once on its own: close to the width laid
    // out (kerning and shaping between characters are left out) at a small part of the cost, since
    // the texts of a long menu share most of their characters.
    int units = 0;
    while (!text.empty()) {
        const auto character = utf8::first(text);
        const std::size_t length = character ? character->length : 1;
        auto [known, added] = advances_.try_emplace(std::string(text.substr(0, length)));
        if (added) {
            // A byte that is no character is shown as one, about an em wide.
            known->second = character ? TextLine(owner_.pango(), font_, known->first).preciseWidth()
                                      : static_cast<int>(emWidth(owner_.pango(), font_) * PANGO_SCALE);
        }
        units += known->second;
        text.remove_prefix(length);
    }
    return PANGO_PIXELS_CEIL(units);
}

Size PopupMenu::layOut(int maxHeight) {
    // Laying a text out is what posting a long menu costs most. Only the rows that fit on the
    // screen are laid out now, and the others as they scroll into view; until then the width they
    // take is estimated. The texts of the last posting are mostly this one's again, and their sizes
    // are known.
    lines_.clear();
    auto earlier = std::move(sizes_);
    sizes_.clear();
    const int maxText = maxTextWidth();
    const int room = maxHeight - 2 * border_;
    int width = minimumWidth_;
    int lineHeight = 0;
    int rows = 0;
    int separators = 0;
    bool inView = true;
    for (const Item& item : items_) {
        if (item.separator) {
            separators += separatorHeight_;
            continue;
        }
        inView = inView && separators + rows * (lineHeight + 2 * paddingY_) < room;
        if (inView) ++rows;
        auto known = sizes_.find(item.text);
        if (known == sizes_.end()) {
            if (auto before = earlier.find(item.text); before != earlier.end()) {
                known = sizes_.insert(earlier.extract(before)).position;
            }
        }
        if (known == sizes_.end() || (inView && !known->second.laidOut)) {
            if (inView) {
                lineOf(item);
            } else {
                sizes_[item.text] = {{estimatedWidth(item.text), 0}, false};
            }
            known = sizes_.find(item.text);
        }
        const Size text = known->second.size;
        width = std::max(width, (maxText >= 0 ? std::min(text.width, maxText) : text.width) + 2 * paddingX_);
        lineHeight = std::max(lineHeight, text.height);
    }
    rowHeight_ = lineHeight + 2 * paddingY_;
    int top = 0;
    for (Item& item : items_) {
        item.top = top;
        item.height = item.separator ? separatorHeight_ : rowHeight_;
        top += item.height;
    }
    contentHeight_ = top;
    scroll_ = 0;
    return {width + 2 * border_, std::min(contentHeight_ + 2 * border_, maxHeight)};
}

void PopupMenu::post(Point screenPoint) {
    if (posted_ || items_.empty()) return;
    XConnection& x = owner_.connection();
    Display* display = x.display();
    // Kept on the monitor under the pointer: near its right or bottom edge it opens towards the
    // pointer's other side. A screen that spans monitors of different sizes has parts no monitor shows.
    const Rect monitor = monitorAt(display, x.rootWindow(), screenPoint);
    size_ = layOut(monitor.height);
    int left = screenPoint.x + size_.width > monitor.x + monitor.width ? screenPoint.x - size_.width : screenPoint.x;
    int top = screenPoint.y + size_.height > monitor.y + monitor.height ? screenPoint.y - size_.height : screenPoint.y;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.background_pixel = menuBackground.pixel();
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    xWindow_ = XCreateWindow(display, x.rootWindow(), std::max(left, monitor.x), std::max(top, monitor.y),
                             static_cast<unsigned>(size_.width), static_cast<unsigned>(size_.height), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWEventMask,
                             &attributes);
    painter_ = std::make_unique<WindowPainter>(x, xWindow_);
    XMapRaised(display, xWindow_);
    posted_ = true;
    // The keyboard first: once the menu holds the pointer, which is what others can see of it, it
    // holds the keyboard too, and Escape reaches it.
    bool grabbed =
        grabSoon([&] { return XGrabKeyboard(display, xWindow_, False, GrabModeAsync, GrabModeAsync, CurrentTime); });
    // Without owner_events every press, over the menu or anywhere else, comes to the menu in its
    // coordinates, so that a click outside it, even on our own window, only takes it down.
    grabbed = grabbed && grabSoon([&] {
                  return XGrabPointer(display, xWindow_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                      GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
              });
    // A menu that cannot hold the pointer could not be taken down by a click elsewhere.
    if (!grabbed) dismiss();
    armed_ = false;
    active_ = -1;
}

void PopupMenu::dismiss() {
    if (!posted_) return;
    Display* display = owner_.connection().display();
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    painter_.reset();
    XDestroyWindow(display, xWindow_);
    XFlush(display);
    xWindow_ = None;
    posted_ = false;
}

int PopupMenu::itemAt(Point menuPoint) const {
    if (menuPoint.x < border_ || menuPoint.x >= size_.width - border_ || menuPoint.y < border_ ||
        menuPoint.y >= size_.height - border_) {
        return -1;
    }
    const int y = menuPoint.y - border_ + scroll_;
    // Laid out top to bottom: the item is the last one that starts at or above y.
    auto below =
        std::upper_bound(items_.begin(), items_.end(), y, [](int at, const Item& item) { return at < item.top; });
    if (below == items_.begin()) return -1;
    const auto index = static_cast<int>(below - items_.begin()) - 1;
    const Item& item = items_[static_cast<std::size_t>(index)];
    return !item.separator && y < item.top + item.height ? index : -1;
}

void PopupMenu::scrollBy(int pixels) {
    const int visible = size_.height - 2 * border_;
    const int scroll = std::clamp(scroll_ + pixels, 0, std::max(0, contentHeight_ - visible));
    if (scroll == scroll_) return;
    scroll_ = scroll;
    paint();
}

void PopupMenu::handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) paint();
        break;
    case MotionNotify: {
        int index = itemAt({event.xmotion.x, event.xmotion.y});
        if (index >= 0) armed_ = true;
        setActive(index);
        break;
    }
    case ButtonPress:
        if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
            scrollBy((event.xbutton.button == Button4 ? -wheelRows : wheelRows) * rowHeight_);
            setActive(itemAt({event.xbutton.x, event.xbutton.y}));
        } else if (event.xbutton.button > Button5) {
            // Sideways scrolling and extra buttons choose nothing and keep the menu up.
        } else if (itemAt({event.xbutton.x, event.xbutton.y}) < 0) {
            dismiss();
        } else {
            armed_ = true;
        }
        break;
    case ButtonRelease:
        if (armed_ && event.xbutton.button < Button4) choose({event.xbutton.x, event.xbutton.y});
        break;
    case KeyPress:
        if (XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) == XK_Escape) dismiss();
        break;
    default: break;
    }
}

void PopupMenu::choose(Point menuPoint) {
    int index = itemAt(menuPoint);
    if (index < 0) return;
    // Down first: the action may end the loop that serves this menu.
    dismiss();
    if (items_[static_cast<std::size_t>(index)].action) items_[static_cast<std::size_t>(index)].action();
}

void PopupMenu::setActive(int index) {
    if (active_ == index) return;
    active_ = index;
    paint();
}

void PopupMenu::paint() {
    if (!posted_) return;
    painter_->paint(size_, [&](cairo_t* cr) {
        const Rect inside{border_, border_, size_.width - 2 * border_, size_.height - 2 * border_};
        fillRect(cr, {0, 0, size_.width, size_.height}, menuBorder);
        fillRect(cr, inside, menuBackground);
        cairo_save(cr);
        cairo_rectangle(cr, inside.x, inside.y, inside.width, inside.height);
        cairo_clip(cr);
        // Only the rows in view are drawn, and a row scrolled into view for the first time is laid
        // out here.
        auto first = std::upper_bound(items_.begin(), items_.end(), scroll_,
                                      [](int at, const Item& item) { return at < item.top + item.height; });
        for (auto item = first; item != items_.end() && item->top < scroll_ + inside.height; ++item) {
            Rect row{inside.x, inside.y + item->top - scroll_, inside.width, item->height};
            if (item->separator) {
                const int lineY = row.y + (row.height - separatorLine_) / 2;
                fillRect(cr, {row.x + paddingX_ / 2, lineY, row.width - paddingX_, separatorLine_}, menuBorder);
                continue;
            }
            if (item - items_.begin() == active_) fillRect(cr, row, activeBackground);
            const TextLine& line = lineOf(*item);
            line.draw(cr, {row.x + paddingX_, row.y + (row.height - line.size().height) / 2}, menuText);
        }
        cairo_restore(cr);
    });
    XFlush(owner_.connection().display());
}

}  // namespace tixing::platform::window
