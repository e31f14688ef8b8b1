#include "platform/window/ime/xim_client.h"

#include <xcb-imdkit/encoding.h>

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace tixing::platform::window {
namespace {

// Over-the-spot first, so that the server puts its candidate window at the caret; a server that
// refuses it places its window by itself.
constexpr std::uint32_t atTheSpot = XCB_IM_PreeditPosition | XCB_IM_StatusNothing;
constexpr std::uint32_t wherever = XCB_IM_PreeditNothing | XCB_IM_StatusNothing;

// The library's tables for compound text, the encoding of servers that do not offer UTF-8. Set up
// once for the process and only read afterwards.
void setUpCompoundText() {
    static std::once_flag once;
    std::call_once(once, [] { xcb_compound_text_init(); });
}

struct FreeEvent {
    void operator()(void* event) const noexcept { std::free(event); }
};

// A nested list made by the library, freed once the request that carries it has copied it.
class SpotList {
public:
    SpotList(xcb_xim_t* im, Point spot) : point_{static_cast<std::int16_t>(spot.x), static_cast<std::int16_t>(spot.y)} {
        list_ = xcb_xim_create_nested_list(im, XCB_XIM_XNSpotLocation, &point_, nullptr);
    }
    ~SpotList() { std::free(list_.data); }
    SpotList(const SpotList&) = delete;
    SpotList& operator=(const SpotList&) = delete;

    bool made() const { return list_.data != nullptr; }
    xcb_xim_nested_list* get() { return &list_; }

private:
    xcb_point_t point_;
    xcb_xim_nested_list list_{};
};

}  // namespace

void XimClient::Close::operator()(xcb_xim_t* im) const noexcept {
    // Tells the server goodbye without waiting for it, and destroys the library's own windows.
    xcb_xim_close(im);
    xcb_xim_destroy(im);
}

XimClient::XimClient(const char* displayName, ::Window window, const std::string& name, Handlers handlers)
    : window_(window), handlers_(std::move(handlers)) {
    int screen = 0;
    connection_.reset(xcb_connect(displayName, &screen));
    if (xcb_connection_has_error(connection_.get())) {
        connection_.reset();
        return;
    }
    setUpCompoundText();
    const std::string modifiers = "@im=" + name;
    im_.reset(xcb_xim_create(connection_.get(), screen, modifiers.c_str()));
    if (!im_) return;
    xcb_xim_im_callback callbacks{};
    callbacks.forward_event = &XimClient::onHandedBack;
    callbacks.commit_string = &XimClient::onCommit;
    callbacks.set_event_mask = &XimClient::onEventMask;
    callbacks.disconnected = &XimClient::onDisconnected;
    xcb_xim_set_im_callback(im_.get(), &callbacks, this);
    xcb_xim_set_use_utf8_string(im_.get(), true);
    // Once for the window's life: with no server yet, the library waits for one to register.
    xcb_xim_open(im_.get(), &XimClient::onOpened, true, this);
    flush();
}

XimClient::~XimClient() = default;

int XimClient::fd() const { return connection_ ? xcb_get_file_descriptor(connection_.get()) : -1; }

bool XimClient::takeEvents() {
    if (!connection_ || !im_) return false;
    bool took = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
        took = true;
        std::unique_ptr<xcb_generic_event_t, FreeEvent> owned(event);
        xcb_xim_filter_event(im_.get(), event);
        // What the callbacks heard reaches the window only now, outside the library, so that what the
        // window does about it (a new spot for the caret) may call the library again.
        for (auto& deliver : std::exchange(deferred_, {})) deliver();
        if (!connection_) return true;
    }
    dropOnFailure();
    flush();
    return took;
}

void XimClient::dropOnFailure() {
    if (!connection_ || !xcb_connection_has_error(connection_.get())) return;
    context_ = 0;
    im_.reset();
    connection_.reset();
}

void XimClient::flush() {
    if (connection_) xcb_flush(connection_.get());
}

void XimClient::createContext(std::uint32_t style) {
    style_ = style;
    xcb_window_t window = static_cast<xcb_window_t>(window_);
    SpotList spot(im_.get(), spot_);
    if ((style & XCB_IM_PreeditPosition) && spot.made()) {
        xcb_xim_create_ic(im_.get(), &XimClient::onContextCreated, this, XCB_XIM_XNInputStyle, &style_,
                          XCB_XIM_XNClientWindow, &window, XCB_XIM_XNFocusWindow, &window, XCB_XIM_XNPreeditAttributes,
                          spot.get(), nullptr);
    } else {
        xcb_xim_create_ic(im_.get(), &XimClient::onContextCreated, this, XCB_XIM_XNInputStyle, &style_,
                          XCB_XIM_XNClientWindow, &window, XCB_XIM_XNFocusWindow, &window, nullptr);
    }
}

void XimClient::contextCreated(xcb_xic_t context) {
    if (context == 0) {
        // Refused over the spot: the next style, in which the server places its own window.
        if (style_ != wherever) createContext(wherever);
        return;
    }
    context_ = context;
    if (focused_) xcb_xim_set_ic_focus(im_.get(), context_);
}

bool XimClient::forward(const XKeyEvent& event) {
    if (!connected()) return false;
    xcb_key_press_event_t key{};
    key.response_type = event.type == KeyPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    key.detail = static_cast<xcb_keycode_t>(event.keycode);
    key.sequence = static_cast<std::uint16_t>(event.serial);
    key.time = static_cast<xcb_timestamp_t>(event.time);
    key.root = static_cast<xcb_window_t>(event.root);
    key.event = static_cast<xcb_window_t>(event.window);
    key.child = static_cast<xcb_window_t>(event.subwindow);
    key.root_x = static_cast<std::int16_t>(event.x_root);
    key.root_y = static_cast<std::int16_t>(event.y_root);
    key.event_x = static_cast<std::int16_t>(event.x);
    key.event_y = static_cast<std::int16_t>(event.y);
    key.state = static_cast<std::uint16_t>(event.state);
    key.same_screen = static_cast<std::uint8_t>(event.same_screen);
    const bool sent = xcb_xim_forward_event(im_.get(), context_, &key);
    flush();
    return sent;
}

void XimClient::setFocus(bool focused) {
    focused_ = focused;
    if (!connected()) return;
    focused ? xcb_xim_set_ic_focus(im_.get(), context_) : xcb_xim_unset_ic_focus(im_.get(), context_);
    flush();
}

void XimClient::setSpot(Point windowPoint) {
    spot_ = windowPoint;
    sendSpot();
}

void XimClient::sendSpot() {
    if (!connected() || !(style_ & XCB_IM_PreeditPosition)) return;
    SpotList spot(im_.get(), spot_);
    if (!spot.made()) return;
    xcb_xim_set_ic_values(im_.get(), context_, nullptr, nullptr, XCB_XIM_XNPreeditAttributes, spot.get(), nullptr);
    flush();
}

void XimClient::onOpened(xcb_xim_t*, void* self) { static_cast<XimClient*>(self)->createContext(atTheSpot); }

void XimClient::onContextCreated(xcb_xim_t*, xcb_xic_t context, void* self) {
    static_cast<XimClient*>(self)->contextCreated(context);
}

void XimClient::onCommit(xcb_xim_t* im, xcb_xic_t, std::uint32_t, char* text, std::uint32_t length, std::uint32_t*,
                         std::size_t, void* self) {
    auto* client = static_cast<XimClient*>(self);
    std::string utf8;
    if (xcb_xim_get_encoding(im) == XCB_XIM_UTF8_STRING) {
        utf8.assign(text, length);
    } else {
        std::size_t converted = 0;
        if (char* decoded = xcb_compound_text_to_utf8(text, length, &converted)) {
            utf8.assign(decoded, converted);
            std::free(decoded);
        }
    }
    if (utf8.empty()) return;
    client->deferred_.push_back(
        [client, utf8 = std::move(utf8)]() mutable { client->handlers_.committed(std::move(utf8)); });
}

void XimClient::onHandedBack(xcb_xim_t*, xcb_xic_t, xcb_key_press_event_t* event, void* self) {
    auto* client = static_cast<XimClient*>(self);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return;
    const unsigned keycode = event->detail;
    const unsigned state = event->state;
    const Time time = event->time;
    client->deferred_.push_back([client, keycode, state, time] { client->handlers_.handedBack(keycode, state, time); });
}

void XimClient::onEventMask(xcb_xim_t*, xcb_xic_t, std::uint32_t forwardMask, std::uint32_t, void* self) {
    auto* client = static_cast<XimClient*>(self);
    if (forwardMask & XCB_EVENT_MASK_KEY_RELEASE)
        client->deferred_.push_back([client] { client->handlers_.wantsReleases(); });
}

void XimClient::onDisconnected(xcb_xim_t*, void* self) {
    // The server has gone; the library connects again by itself once one registers.
    auto* client = static_cast<XimClient*>(self);
    client->context_ = 0;
}

}  // namespace tixing::platform::window
