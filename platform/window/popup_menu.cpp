#include "platform/window/popup_menu.h"

#include <X11/keysym.h>

#include <algorithm>
#include <thread>
#include <unordered_set>

#include "platform/window/x11/monitors.h"

namespace tixing::platform::window {
namespace {

// The usual light look of a desktop menu.
const Color menuBackground = Color::named("#d9d9d9");
const Color menuBorder = Color::named("#7f7f7f");
const Color activeBackground = Color::named("#ececec");
const Color menuText = Color::named("black");
const Color inactiveArrow = Color::named("#a6a6a6");
// At 96 dpi; the menu grows with the display's scale, as its text does.
constexpr int border = 1;
constexpr int paddingX = 12;
constexpr int paddingY = 3;
constexpr int minimumWidth = 60;
constexpr int separatorHeight = 7;  // a line of separatorLine pixels in its middle
constexpr int separatorLine = 1;
// The arrow rows of a menu that scrolls, and how fast the pointer resting on one scrolls it: GTK's
// figures.
constexpr int arrowHeight = 16;
constexpr int arrowSize = 8;  // the triangle's width; it is half as high
constexpr int arrowStep = 8;
constexpr auto arrowStepInterval = std::chrono::milliseconds(50);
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
      border_(owner.scale()(border)),
      paddingX_(owner.scale()(paddingX)),
      paddingY_(owner.scale()(paddingY)),
      minimumWidth_(owner.scale()(minimumWidth)),
      separatorHeight_(owner.scale()(separatorHeight)),
      separatorLine_(owner.scale()(separatorLine)),
      arrowHeight_(owner.scale()(arrowHeight)),
      arrowSize_(owner.scale()(arrowSize)),
      arrowStep_(owner.scale()(arrowStep)),
      texts_(std::move(font), maxItemEms, 2 * paddingX_) {
    owner_.addCompanion(*this);
}

PopupMenu::~PopupMenu() {
    dismiss();
    owner_.removeCompanion(*this);
}

void PopupMenu::addItem(std::string text, std::function<void()> action) {
    body_.push_back({std::move(text), std::move(action), {}});
}

void PopupMenu::addFootItem(std::string text, std::function<void()> action) {
    foot_.push_back({std::move(text), std::move(action), {}});
}

void PopupMenu::clear() {
    dismiss();
    body_.clear();
    foot_.clear();
}

Size PopupMenu::layOut(int maxHeight) {
    // Only the rows that fit on the monitor are laid out now, and the others as they scroll into
    // view. The texts of the last posting are mostly this one's again: those laid out then are
    // kept, and the others let go.
    texts_.begin(owner_.pango());
    std::unordered_set<std::string_view> listed;
    for (auto* items : {&body_, &foot_}) {
        for (Item& item : *items) {
            item.shown = texts_.shown(item.text);
            listed.insert(shownText(item));
        }
    }
    texts_.keepOnly(listed);
    const int maxText = texts_.maxWidth();
    int width = minimumWidth_;
    int lineHeight = 0;
    auto measure = [&](const Item& item, bool inView) {
        Size text{item.shown.estimatedWidth, 0};
        if (inView) {
            text = texts_.line(shownText(item)).size();
        } else if (const TextLine* line = texts_.laidOut(shownText(item))) {
            text = line->size();
        }
        width = std::max(width, (maxText >= 0 ? std::min(text.width, maxText) : text.width) + 2 * paddingX_);
        lineHeight = std::max(lineHeight, text.height);
    };
    for (const Item& item : foot_) measure(item, true);
    // Rows fit in the room the foot leaves, with or without arrows: a few more may be laid out than
    // show, never fewer.
    const int room = maxHeight - 2 * border_ - separatorAbove();
    int rows = static_cast<int>(foot_.size());
    for (const Item& item : body_) {
        const bool inView = rows * (lineHeight + 2 * paddingY_) < room;
        measure(item, inView);
        if (inView) ++rows;
    }
    rowHeight_ = lineHeight + 2 * paddingY_;
    const int bodyHeight = static_cast<int>(body_.size()) * rowHeight_;
    const int footHeight = separatorAbove() + static_cast<int>(foot_.size()) * rowHeight_;
    const int whole = 2 * border_ + bodyHeight + footHeight;
    scrolls_ = whole > maxHeight;
    bodyView_ = scrolls_ ? std::max(0, maxHeight - 2 * border_ - 2 * arrowHeight_ - footHeight) : bodyHeight;
    scroll_ = 0;
    return {width + 2 * border_, scrolls_ ? maxHeight : whole};
}

void PopupMenu::post(Point screenPoint) {
    if (posted_ || (body_.empty() && foot_.empty())) return;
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
    active_ = {};
    arrowDirection_ = 0;
    arrowScrollDue_.reset();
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
    arrowScrollDue_.reset();
}

PopupMenu::Item* PopupMenu::itemOf(Spot spot) {
    if (spot.kind == Spot::body) return &body_[static_cast<std::size_t>(spot.index)];
    if (spot.kind == Spot::foot) return &foot_[static_cast<std::size_t>(spot.index)];
    return nullptr;
}

PopupMenu::Spot PopupMenu::spotAt(Point menuPoint) const {
    const int x = menuPoint.x;
    const int y = menuPoint.y;
    if (x < 0 || x >= size_.width || y < 0 || y >= size_.height) return {};
    if (x < border_ || x >= size_.width - border_ || y < border_ || y >= size_.height - border_) {
        return {Spot::nothing};
    }
    const int bodyEnd = bodyTop() + bodyView_;
    if (y < bodyTop()) return {Spot::upArrow};
    if (y < bodyEnd) {
        const int index = (y - bodyTop() + scroll_) / rowHeight_;
        return index < static_cast<int>(body_.size()) ? Spot{Spot::body, index} : Spot{Spot::nothing};
    }
    if (scrolls_ && y < bodyEnd + arrowHeight_) return {Spot::downArrow};
    if (y < footTop()) return {Spot::nothing};  // the separator
    const int index = (y - footTop()) / rowHeight_;
    return index < static_cast<int>(foot_.size()) ? Spot{Spot::foot, index} : Spot{Spot::nothing};
}

bool PopupMenu::canScroll(int direction) const {
    if (!scrolls_ || direction == 0) return false;
    const int bottom = static_cast<int>(body_.size()) * rowHeight_ - bodyView_;
    return direction < 0 ? scroll_ > 0 : scroll_ < bottom;
}

void PopupMenu::scrollBy(int pixels) {
    const int bottom = std::max(0, static_cast<int>(body_.size()) * rowHeight_ - bodyView_);
    scroll_ = std::clamp(scroll_ + pixels, 0, bottom);
}

bool PopupMenu::pointAt(Point menuPoint) {
    const Spot spot = spotAt(menuPoint);
    if (spot.item()) armed_ = true;
    const int direction = spot.kind == Spot::upArrow ? -1 : spot.kind == Spot::downArrow ? 1 : 0;
    const int scrolled = scroll_;
    if (direction != arrowDirection_) {
        arrowDirection_ = direction;
        arrowScrollDue_.reset();
    }
    // A step at once, so that pointing at an arrow is answered, then a step at a steady rate for as
    // long as the pointer rests on it; again when the wheel has made a spent arrow live.
    if (!arrowScrollDue_ && canScroll(direction)) {
        scrollBy(direction * arrowStep_);
        arrowScrollDue_ = Clock::now() + arrowStepInterval;
    }
    if (spot == active_ && scroll_ == scrolled) return false;
    active_ = spot;
    return true;
}

void PopupMenu::timedOut() {
    scrollBy(arrowDirection_ * arrowStep_);
    if (canScroll(arrowDirection_)) {
        // Steady even when a step comes late: the next is due an interval after this one was.
        *arrowScrollDue_ = std::max(*arrowScrollDue_ + arrowStepInterval, Clock::now());
    } else {
        arrowScrollDue_.reset();
    }
    paint();
}

void PopupMenu::handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) paint();
        break;
    case MotionNotify:
        if (pointAt({event.xmotion.x, event.xmotion.y})) paint();
        break;
    case ButtonPress: {
        const Point at{event.xbutton.x, event.xbutton.y};
        if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
            scrollBy((event.xbutton.button == Button4 ? -wheelRows : wheelRows) * rowHeight_);
            pointAt(at);
            paint();
        } else if (event.xbutton.button > Button5) {
            // Sideways scrolling and extra buttons choose nothing and keep the menu up.
        } else if (spotAt(at).kind == Spot::outside) {
            dismiss();
        } else if (spotAt(at).item()) {
            armed_ = true;
        }
        break;
    }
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
    const Item* item = itemOf(spotAt(menuPoint));
    if (!item) return;
    // Down first, and the action kept: it may end the loop that serves this menu, or refill it.
    std::function<void()> action = item->action;
    dismiss();
    if (action) action();
}

void PopupMenu::paintRow(cairo_t* cr, Rect row, const Item& item, bool active) {
    if (active) fillRect(cr, row, activeBackground);
    const TextLine& line = texts_.line(shownText(item));
    line.draw(cr, {row.x + paddingX_, row.y + (row.height - line.size().height) / 2}, menuText);
}

void PopupMenu::paintArrow(cairo_t* cr, Rect row, int direction) {
    const bool live = canScroll(direction);
    const Spot::Kind kind = direction < 0 ? Spot::upArrow : Spot::downArrow;
    if (live && active_.kind == kind) fillRect(cr, row, activeBackground);
    const double half = arrowSize_ / 2.0;
    const double middleX = row.x + row.width / 2.0;
    const double middleY = row.y + row.height / 2.0;
    const double tipY = middleY + direction * half / 2;
    const double baseY = middleY - direction * half / 2;
    const Color colour = live ? menuText : inactiveArrow;
    cairo_save(cr);
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
    cairo_move_to(cr, middleX - half, baseY);
    cairo_line_to(cr, middleX + half, baseY);
    cairo_line_to(cr, middleX, tipY);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void PopupMenu::paint() {
    if (!posted_) return;
    painter_->paint(size_, [&](cairo_t* cr) {
        const Rect inside{border_, border_, size_.width - 2 * border_, size_.height - 2 * border_};
        fillRect(cr, {0, 0, size_.width, size_.height}, menuBorder);
        fillRect(cr, inside, menuBackground);
        if (scrolls_) {
            paintArrow(cr, {inside.x, border_, inside.width, arrowHeight_}, -1);
            paintArrow(cr, {inside.x, bodyTop() + bodyView_, inside.width, arrowHeight_}, 1);
        }
        // Only the body's rows in view are drawn, and a row scrolled into view for the first time
        // is laid out here.
        cairo_save(cr);
        cairo_rectangle(cr, inside.x, bodyTop(), inside.width, bodyView_);
        cairo_clip(cr);
        for (int index = scroll_ / std::max(rowHeight_, 1);
             index < static_cast<int>(body_.size()) && index * rowHeight_ < scroll_ + bodyView_; ++index) {
            const Rect row{inside.x, bodyTop() + index * rowHeight_ - scroll_, inside.width, rowHeight_};
            paintRow(cr, row, body_[static_cast<std::size_t>(index)], active_ == Spot{Spot::body, index});
        }
        cairo_restore(cr);
        if (separatorAbove() > 0) {
            const int lineY = footTop() - separatorHeight_ + (separatorHeight_ - separatorLine_) / 2;
            fillRect(cr, {inside.x + paddingX_ / 2, lineY, inside.width - paddingX_, separatorLine_}, menuBorder);
        }
        for (int index = 0; index < static_cast<int>(foot_.size()); ++index) {
            const Rect row{inside.x, footTop() + index * rowHeight_, inside.width, rowHeight_};
            paintRow(cr, row, foot_[static_cast<std::size_t>(index)], active_ == Spot{Spot::foot, index});
        }
    });
    XFlush(owner_.connection().display());
}

}  // namespace tixing::platform::window
