// The top floor of the window layer (platform/window/rooms.cmake), over every room: Root, the
// window and its loop, with its Dispatcher and its companion the popup menu, a window of its own.
// The rest of the program uses the window layer from here and the controls' headers.
#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/window/x11/color.h"
#include "platform/window/controls/control.h"
#include "platform/window/dispatcher.h"
#include "platform/window/x11/events.h"
#include "platform/window/x11/geometry.h"
#include "platform/window/ime/input_method.h"
#include "platform/window/controls/press_gesture.h"
#include "platform/window/x11/scale.h"
#include "platform/window/x11/selection_exchange.h"
#include "platform/window/text/text.h"
#include "platform/window/x11/window_manager_link.h"
#include "platform/window/x11/window_painter.h"
#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

// A top-level window with an X connection of its own, and the loop that serves it.
//
// A Root is created, used and destroyed on one thread, which runs its loop (run). Other threads reach
// it only through its dispatcher. The loop ends when quit() is called, when the window is destroyed
// (by destroy() or by the window manager closing it), when the X connection is lost or when the
// program is asked to stop; then the dispatcher reports the window as gone.
class Root final : private ControlHost {
public:
    // Another X window on this connection, such as a popup menu, whose events the loop hands over,
    // and which the loop wakes for at its deadline, if it has one.
    class Companion {
    public:
        virtual ::Window xWindow() const = 0;
        virtual void handle(const XEvent& event) = 0;
        virtual std::optional<std::chrono::steady_clock::time_point> deadline() const { return std::nullopt; }
        virtual void timedOut() {}  // once its deadline has come

    protected:
        ~Companion() = default;
    };

    Root();  // throws std::runtime_error when there is no X display
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // Read once, when the window is made: the monitor it belongs on, and the display's scale, which
    // its text already follows and its sizes and places should.
    Rect primaryMonitor() const { return monitor_; }
    Scale scale() const { return scale_; }

    void setBorderless(bool borderless);
    void setFixedGeometry(Rect rect);
    void setOpacity(double opacity);
    void setBackground(Color color);
    void setStayOnTop();
    void setTitle(std::string_view utf8);
    void setIcon(const std::vector<long>& cardinals);  // as windowIcon() makes it

    // On top of the other windows, and with the keyboard if the window manager lets it have it, for a
    // request the user made at that X server time.
    void bringToFront(Time requestedAt);

    // The window's own top-left on the screen, as last placed by the program or the window manager.
    Point position() const { return position_; }
    void move(Point topLeft);

    // Controls are painted in the order they are added; the last added is on top.
    template <typename ControlType, typename... Args>
    ControlType& add(Args&&... args) {
        auto control = std::make_unique<ControlType>(std::forward<Args>(args)...);
        ControlType& added = *control;
        added.attach(*this);
        controls_.push_back(std::move(control));
        repaint();
        return added;
    }

    // Bindings on the window as a whole: they fire over every control too, after its own handling.
    // Left motion fires only once the press has turned into a drag (PressGesture), and from then
    // on for every motion until the release.
    void onLeftPress(PointerHandler handler) { leftPress_ = std::move(handler); }
    void onLeftMotion(PointerHandler handler) { leftMotion_ = std::move(handler); }
    void onRightPress(PointerHandler handler) { rightPress_ = std::move(handler); }

    // Maps the window and serves it until the loop ends.
    void run();
    void quit() { ended_ = true; }
    void destroy();

    std::shared_ptr<Dispatcher> dispatcher() const { return dispatcher_; }

    XConnection& connection() { return x_; }
    ::Window xWindow() const { return xWindow_; }
    PangoContext* pango() override {
        // Made when first needed, which is when the window is first drawn: by then the fonts that
        // started loading with the program are more likely to be ready.
        if (!text_) text_.emplace(scale_.dotsPerInch());
        return text_->get();
    }
    void addCompanion(Companion& companion);
    void removeCompanion(Companion& companion);

private:
    // ControlHost
    void repaint() override { needsPaint_ = true; }
    void focus(Control& control) override;
    bool hasFocus(const Control& control) const override;
    void ownSelection(Selection which, std::string utf8, Time time) override;
    void requestSelection(Selection which, Time time, std::function<void(std::string)> onText,
                          std::function<bool(std::string_view)> holdsEnough) override;
    void setInputSpot(Point windowPoint) override;

    void handle(XEvent& event);
    void handleButtonPress(const XButtonEvent& event);
    void handleMotion(XMotionEvent event);
    void handleButtonRelease(const XButtonEvent& event);
    bool typable() const;  // has a control to type into
    void openInputMethod();
    void handleKey(const XKeyEvent& event);
    void typed(const KeyEvent& key);  // what a key or the input method typed
    void handleConfigure(const XConfigureEvent& event);
    void handleClientMessage(const XClientMessageEvent& event);
    void focusNext(bool backwards);
    PointerEvent pointerEvent(int screenX, int screenY, unsigned button, unsigned state, Time time) const;
    Control* controlAt(Point windowPoint) const;
    void paint();
    std::optional<std::chrono::steady_clock::time_point> nextDeadline() const;
    void waitForWork();

    XConnection x_;
    ::Window xWindow_ = None;
    Rect monitor_;
    Scale scale_;
    Size size_{1, 1};
    Point position_;
    Color background_ = Color::named("grey");
    Point placed_;  // where the program put the window, whatever the window manager made of it
    bool mapped_ = false;
    bool stayOnTop_ = false;
    bool ended_ = false;
    bool needsPaint_ = true;
    bool inputMethodDue_ = false;  // mapped, to be opened after the first frame
    bool windowFocused_ = false;

    std::optional<TextContext> text_;
    std::unique_ptr<InputMethod> inputMethod_;
    std::unique_ptr<SelectionExchange> selections_;
    std::shared_ptr<Dispatcher> dispatcher_;
    std::stop_callback<std::function<void()>> wakeOnStop_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::vector<Companion*> companions_;
    Control* focused_ = nullptr;
    Control* pressed_ = nullptr;  // gets motion and release until every button is up or it drags
    PressGesture leftGesture_;
    PointerHandler leftPress_;
    PointerHandler leftMotion_;
    PointerHandler rightPress_;
    std::unique_ptr<WindowPainter> painter_;
    std::unique_ptr<WindowManagerLink> windowManager_;
};

}  // namespace tixing::platform::window
