#include "platform/window/ime/input_method.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace tixing::platform::window {
namespace {

// The server's name from XMODIFIERS: what follows "@im=", up to the next modifier. None for the names
// that mean no server.
std::string serverName() {
    const char* modifiers = std::getenv("XMODIFIERS");
    std::string_view all = modifiers ? modifiers : "";
    const auto at = all.find("@im=");
    if (at == std::string_view::npos) return {};
    all.remove_prefix(at + 4);
    std::string name(all.substr(0, all.find('@')));
    return name == "none" || name == "local" ? std::string() : name;
}

}  // namespace

InputMethod::InputMethod(XConnection& connection, ::Window window, Typed typed)
    : connection_(connection), window_(window), typed_(std::move(typed)), translator_(connection.display()) {
    const std::string name = serverName();
    if (name.empty()) return;
    XimClient::Handlers handlers;
    // What the server sends carries no time of its own that can be trusted (ibus hands keys back
    // stamped with an earlier key's), and the time of an event is what taking a selection must name:
    // that of the last key that went to the server, which is the server's own and no later than now.
    handlers.committed = [this](std::string utf8) {
        KeyEvent commit;
        commit.text = std::move(utf8);
        commit.time = lastForwarded_;
        typed_(commit);
    };
    handlers.handedBack = [this](unsigned keycode, unsigned state, Time) { typeHere(keycode, state, lastForwarded_); };
    handlers.wantsReleases = [this] { takeReleases(); };
    server_.emplace(DisplayString(connection.display()), window, name, std::move(handlers));
}

InputMethod::~InputMethod() = default;

void InputMethod::filterKey(const XKeyEvent& event) {
    if (server_ && server_->forward(event)) {
        lastForwarded_ = event.time;
        return;
    }
    if (event.type == KeyPress) typeHere(event.keycode, event.state, event.time);
}

void InputMethod::typeHere(unsigned keycode, unsigned state, Time time) {
    if (std::optional<KeyEvent> key = translator_.press(keycode, state, time)) typed_(*key);
}

void InputMethod::takeReleases() {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(connection_.display(), window_, &attributes) &&
        !(attributes.your_event_mask & KeyReleaseMask)) {
        XSelectInput(connection_.display(), window_, attributes.your_event_mask | KeyReleaseMask);
    }
}

void InputMethod::focusIn() {
    if (server_) server_->setFocus(true);
}

void InputMethod::focusOut() {
    if (server_) server_->setFocus(false);
}

void InputMethod::setSpot(Point windowPoint) {
    if (windowPoint == spot_) return;
    spot_ = windowPoint;
    if (server_) server_->setSpot(spot_);
}

// The server reads where our window is when it takes the spot, and the window manager may move the
// frame after that while a drag goes on: a busy one left the candidates where the drag had been a
// moment before. The spot goes once more when no move has come for this long.
constexpr auto movesSettled = std::chrono::milliseconds(100);

void InputMethod::windowMoved() {
    if (!server_) return;
    server_->setSpot(spot_);
    spotAgainAt_ = std::chrono::steady_clock::now() + movesSettled;
}

void InputMethod::timedOut(std::chrono::steady_clock::time_point now) {
    if (!spotAgainAt_ || now < *spotAgainAt_) return;
    spotAgainAt_.reset();
    if (server_) server_->setSpot(spot_);
}

int InputMethod::fd() const { return server_ ? server_->fd() : -1; }

bool InputMethod::takeEvents() { return server_ && server_->takeEvents(); }

}  // namespace tixing::platform::window
