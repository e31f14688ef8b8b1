#include "platform/window/ime/input_method_watch.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/window/x11/x_handles.h"

namespace tixing::platform::window {
namespace {

// The name Xlib takes from the locale's modifiers (XMODIFIERS): what follows "@im=", up to the next
// modifier.
std::string inputMethodName() {
    const char* modifiers = XSetLocaleModifiers(nullptr);
    std::string_view all = modifiers ? modifiers : "";
    const auto at = all.find("@im=");
    if (at == std::string_view::npos) return {};
    all.remove_prefix(at + 4);
    return std::string(all.substr(0, all.find('@')));
}

// Whether Xlib, opening a method of that name, would ask the server registered under this selection:
// servers register as "@server=name[,name...]", and a method without a name takes any. (Xlib uses its
// compose tables rather than a server when the name is empty and the locale has them; asking the
// server all the same costs no more than a wait on our own thread.)
bool wouldAsk(std::string_view selection, std::string_view name) {
    if (name.empty()) return true;
    constexpr std::string_view category = "@server=";
    if (!selection.starts_with(category)) return false;
    selection.remove_prefix(category.size());
    while (true) {
        const auto comma = selection.find(',');
        if (selection.substr(0, comma) == name) return true;
        if (comma == std::string_view::npos) return false;
        selection.remove_prefix(comma + 1);
    }
}

}  // namespace

std::vector<RunningServer> runningServers(XConnection& x) {
    Display* display = x.display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, x.rootWindow(), x.atom("XIM_SERVERS"), 0, 1024, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success) {
        return {};
    }
    XOwned<unsigned char> owned(data);
    std::vector<RunningServer> servers;
    if (type != XA_ATOM || format != 32) return servers;
    const auto* listed = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
        if (::Window owner = XGetSelectionOwner(display, listed[i]); owner != None)
            servers.push_back({listed[i], owner});
    }
    return servers;
}

namespace {

// The selections of the running servers that opening a method of that name would ask, in the order
// Xlib asks them, but for those whose windows are given.
std::vector<Atom> serversToAsk(XConnection& x, const std::string& name, const std::vector<::Window>& leaving = {}) {
    if (name == "none" || name == "local") return {};
    std::vector<Atom> servers;
    for (const RunningServer& server : runningServers(x)) {
        if (std::find(leaving.begin(), leaving.end(), server.owner) != leaving.end()) continue;
        XOwned<char> selection(XGetAtomName(x.display(), server.selection));
        if (selection && wouldAsk(selection.get(), name)) servers.push_back(server.selection);
    }
    return servers;
}

// The watch thread's connection and what it has heard on it.
class Listener {
public:
    explicit Listener(const std::string& displayName) : x_(displayName.c_str()) {
        XSelectInput(x_.display(), x_.rootWindow(), PropertyChangeMask);
        requestor_ =
            XCreateWindow(x_.display(), x_.rootWindow(), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
        XFlush(x_.display());
    }

    XConnection& x() { return x_; }
    bool lost() const { return x_.lost(); }

    // Takes what has come without blocking; notes whether the list of servers has changed.
    void takeEvents() {
        Display* display = x_.display();
        while (!x_.lost() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == x_.rootWindow() &&
                event.xproperty.atom == x_.atom("XIM_SERVERS")) {
                listChanged = true;
            } else if (event.type == SelectionNotify && event.xselection.requestor == requestor_) {
                answer = event.xselection.property != None;
            }
        }
    }

    // Asks the server for the locales it serves, as XOpenIM does first; the answer comes to answer.
    void ask(Atom server) {
        answer.reset();
        const Atom locales = x_.atom("LOCALES");
        XDeleteProperty(x_.display(), requestor_, locales);
        XConvertSelection(x_.display(), server, locales, locales, requestor_, CurrentTime);
        XFlush(x_.display());
    }

    bool listChanged = false;
    std::optional<bool> answer;  // whether the server asked last answered with its locales

private:
    XConnection x_;
    ::Window requestor_ = None;
};

}  // namespace

InputMethodWatch::InputMethodWatch(XConnection& connection, ::Window window)
    : displayName_(DisplayString(connection.display())),
      // Read here, on the window's thread: Xlib's locale calls keep state of their own.
      name_(inputMethodName()),
      window_(window),
      answeredMessage_(connection.atom("_TIXING_INPUT_METHOD_ANSWERS")),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_.get() < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

InputMethodWatch::~InputMethodWatch() = default;

bool InputMethodWatch::serverListed(XConnection& connection) const { return !serversToAsk(connection, name_).empty(); }

void InputMethodWatch::await(bool now, std::vector<::Window> leaving) {
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        askNow_ = askNow_ || now;
        leaving_ = std::move(leaving);
    }
    // A window whose method opened at once, as Xlib's own compose method does, needs no thread.
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { watch(stop); });
    wake();
}

bool InputMethodWatch::answered(const XEvent& event) const {
    return event.type == ClientMessage && event.xclient.window == window_ &&
           event.xclient.message_type == answeredMessage_;
}

void InputMethodWatch::wake() {
    const std::uint64_t one = 1;
    (void)!write(wakeFd_.get(), &one, sizeof one);
}

void InputMethodWatch::watch(std::stop_token stop) {
    std::stop_callback stopping(stop, [this] { wake(); });
    std::optional<Listener> listener;
    try {
        listener.emplace(displayName_);
    } catch (const std::runtime_error&) {
        return;  // no display to watch: the window types without a method
    }
    const auto waitForActivity = [&] {
        pollfd fds[] = {{listener->x().fd(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t count;
            (void)!read(wakeFd_.get(), &count, sizeof count);
        }
    };
    // Whether the servers were asked through, each answering; with a stop, a lost connection or a new
    // list of servers, asking is cut short.
    const auto allAnswer = [&](const std::vector<::Window>& leaving) {
        bool serves = false;
        for (Atom server : serversToAsk(listener->x(), name_, leaving)) {
            listener->ask(server);
            while (true) {
                listener->takeEvents();
                if (stop.stop_requested() || listener->lost() || listener->listChanged) return false;
                if (listener->answer) break;
                waitForActivity();
            }
            serves = serves || *listener->answer;
        }
        return serves;
    };

    while (!stop.stop_requested()) {
        listener->takeEvents();
        if (listener->lost()) return;
        bool ask = false;
        std::vector<::Window> leaving;
        {
            std::lock_guard lock(mutex_);
            leaving = leaving_;
            // A change while nothing was awaited is no news to a method opened since.
            if (!armed_) listener->listChanged = false;
            ask = armed_ && (askNow_ || listener->listChanged);
            askNow_ = false;
        }
        if (!ask) {
            waitForActivity();
            continue;
        }
        listener->listChanged = false;
        if (!allAnswer(leaving)) continue;
        {
            std::lock_guard lock(mutex_);
            armed_ = false;
        }
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window_;
        message.xclient.message_type = answeredMessage_;
        message.xclient.format = 32;
        XSendEvent(listener->x().display(), window_, False, NoEventMask, &message);
        XFlush(listener->x().display());
    }
}

}  // namespace tixing::platform::window
