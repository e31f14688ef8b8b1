#include "platform/window/popup_menu.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <thread>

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

PopupMenu::PopupMenu(Root& owner, Font font)
    : owner_(owner),
      font_(std::move(font)),
      border_(owner.scale()(border)),
      paddingX_(owner.scale()(paddingX)),
      paddingY_(owner.scale()(paddingY)),
      minimumWidth_(owner.scale()(minimumWidth)) {
    owner_.addCompanion(*this);
}

PopupMenu::~PopupMenu() {
    dismiss();
    owner_.removeCompanion(*this);
}

void PopupMenu::addItem(std::string text, std::function<void()> action) {
    items_.push_back({std::move(text), std::move(action)});
}

Size PopupMenu::layoutSize() const {
    int width = minimumWidth_;
    int lineHeight = 0;
    for (const Item& item : items_) {
        Size text = TextLine(owner_.pango(), font_, item.text).size();
        width = std::max(width, text.width + 2 * paddingX_);
        lineHeight = std::max(lineHeight, text.height);
    }
    return {width + 2 * border_, static_cast<int>(items_.size()) * (lineHeight + 2 * paddingY_) + 2 * border_};
}

void PopupMenu::post(Point screenPoint) {
    if (posted_ || items_.empty()) return;
    XConnection& x = owner_.connection();
    Display* display = x.display();
    size_ = layoutSize();
    itemHeight_ = (size_.height - 2 * border_) / static_cast<int>(items_.size());
    Size screen = owner_.screenSize();
    // Kept on the screen: near the right or bottom edge it opens towards the pointer's other side.
    int left = screenPoint.x + size_.width > screen.width ? screenPoint.x - size_.width : screenPoint.x;
    int top = screenPoint.y + size_.height > screen.height ? screenPoint.y - size_.height : screenPoint.y;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.background_pixel = menuBackground.pixel();
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    xWindow_ =
        XCreateWindow(display, x.rootWindow(), std::max(left, 0), std::max(top, 0), static_cast<unsigned>(size_.width),
                      static_cast<unsigned>(size_.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWEventMask, &attributes);
    painter_ = std::make_unique<WindowPainter>(x, xWindow_);
    XMapRaised(display, xWindow_);
    posted_ = true;
    // Without owner_events every press, over the menu or anywhere else, comes to the menu in its
    // coordinates, so that a click outside it, even on our own window, only takes it down.
    bool grabbed = grabSoon([&] {
        return XGrabPointer(display, xWindow_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                            GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    });
    grabbed = grabbed && grabSoon([&] {
                  return XGrabKeyboard(display, xWindow_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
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
        menuPoint.y >= size_.height - border_ || itemHeight_ <= 0) {
        return -1;
    }
    int index = (menuPoint.y - border_) / itemHeight_;
    return index < static_cast<int>(items_.size()) ? index : -1;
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
        if (itemAt({event.xbutton.x, event.xbutton.y}) < 0) {
            dismiss();
        } else {
            armed_ = true;
        }
        break;
    case ButtonRelease:
        if (armed_) choose({event.xbutton.x, event.xbutton.y});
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
        fillRect(cr, {0, 0, size_.width, size_.height}, menuBorder);
        fillRect(cr, {border_, border_, size_.width - 2 * border_, size_.height - 2 * border_}, menuBackground);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            Rect row{border_, border_ + static_cast<int>(i) * itemHeight_, size_.width - 2 * border_, itemHeight_};
            if (static_cast<int>(i) == active_) fillRect(cr, row, activeBackground);
            TextLine line(owner_.pango(), font_, items_[i].text);
            line.draw(cr, {row.x + paddingX_, row.y + (row.height - line.size().height) / 2}, menuText);
        }
    });
    XFlush(owner_.connection().display());
}

}  // namespace tixing::platform::window
