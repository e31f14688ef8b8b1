#include "tests/support/private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"
#include "platform/window/x11/x_handles.h"
#include "tests/support/x_events.h"

namespace tixing::testing {
namespace {

using namespace std::chrono_literals;

// A connection of the display's own, for the look at it while it starts.
class Connection {
public:
    explicit Connection(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
        if (!display_) throw std::runtime_error("cannot connect to the new display " + name);
        XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask | SubstructureNotifyMask);
    }
    ~Connection() { XCloseDisplay(display_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

    // Checks condition each time the server tells of a change on the root, until it holds.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (true) {
            dropSentEvents(display_);
            if (condition()) return true;
            // A condition of a process of its own (a client's socket) gets a look every tenth of a second.
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) return false;
            waitForServer(display_, std::min(end, now + 100ms));
        }
    }

private:
    Display* display_;
};

bool windowManagerUp(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0,
                       1, False, XA_WINDOW, &type, &format, &count, &after, &data);
    platform::window::XOwned<unsigned char> owned(data);
    return count == 1;
}

bool listsClient(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096,
                       False, XA_WINDOW, &type, &format, &count, &after, &data);
    bool listed = false;
    if (data != nullptr && format == 32) {
        auto* windows = reinterpret_cast<unsigned long*>(data);
        listed = std::find(windows, windows + count, window) != windows + count;
    }
    platform::window::XOwned<unsigned char> owned(data);
    return listed;
}

std::vector<std::string> windowManagerCommand(WindowManager windowManager) {
    switch (windowManager) {
    case WindowManager::openbox:
        return {"openbox", "--sm-disable", "--config-file", TIXING_TESTS_DIR "/openbox-rc.xml"};
    case WindowManager::fluxbox: return {"fluxbox", "-rc", TIXING_FLUXBOX_INIT};
    case WindowManager::i3: return {"i3", "-c", TIXING_TESTS_DIR "/window-managers/i3-config"};
    case WindowManager::none: break;
    }
    return {};
}

// The key map must not change while a program reads keys: a program that looks a key up only
// after the map has changed again loses the character. So the characters the tests type that the
// keyboard lacks get spare keys (those with no symbol at all) once, before any test runs: two to a
// key, the second with Shift, since there are fewer spare keys than characters.
void mapTypedCharacters(Display* display) {
    std::ifstream file(TIXING_TESTS_DIR "/typed-characters.txt");
    std::string characters;
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with('#')) characters += line;
    }
    std::vector<KeySym> missing;
    for (std::string_view rest = characters; !rest.empty();) {
        const auto character = platform::utf8::first(rest);
        if (!character) throw std::runtime_error("tests/typed-characters.txt is not UTF-8");
        const KeySym keysym = keysymOf(character->value);
        const bool known = XKeysymToKeycode(display, keysym) != 0 ||
                           std::find(missing.begin(), missing.end(), keysym) != missing.end();
        if (!known) missing.push_back(keysym);
        rest.remove_prefix(character->length);
    }
    if (missing.size() % 2 != 0) missing.push_back(NoSymbol);
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(display, &first, &last);
    platform::window::XOwned<KeySym> owned(
        XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perKey));
    const KeySym* map = owned.get();
    std::vector<int> spare;
    for (int code = last; code > 8 && code >= first; --code) {
        const KeySym* syms = map + (code - first) * perKey;
        if (std::all_of(syms, syms + perKey, [](KeySym sym) { return sym == NoSymbol; })) spare.push_back(code);
    }
    if (missing.size() > 2 * spare.size()) throw std::runtime_error("more typed characters than spare keys");
    for (std::size_t i = 0; i < missing.size(); i += 2) {
        XChangeKeyboardMapping(display, spare[i / 2], 2, &missing[i], 1);
    }
    XSync(display, False);
}

// A synthesised key comes from the server's XTEST keyboard, and the first one makes that keyboard
// the source of the core one in place of the server's own: the server then tells every client of a
// new keyboard. fcitx5 reads the key map again on a timer, and a request that reaches it while it
// waits for those replies is left unread until something else arrives on its connection; on a test
// display nothing does, and the panel, in the middle of its first exchange with fcitx5, gave it up
// as stopped two seconds later and typed without it. So the switch is made here, before any client
// connects, with a key that types nothing.
void takeKeysFromSynthesis(Display* display) {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
}

// Starts an X server that writes its display number to the descriptor given to -displayfd, as
// Xvfb and Xephyr do, into server; returns its name once it takes connections.
std::string startServer(std::optional<Process>& server, std::vector<std::string> command,
                        const std::string& hostDisplay = {}) {
    int number[2];
    if (pipe(number) != 0) throw std::runtime_error("pipe");
    // Without -noreset the server resets whenever its last client leaves, and refuses connections
    // while it does: a look for the window manager made before it connects would be that client.
    command.insert(command.end(), {"-displayfd", std::to_string(number[1]), "-nolisten", "tcp", "-noreset"});
    Process::Options serverOptions;
    serverOptions.keepOpen = number[1];
    if (!hostDisplay.empty()) serverOptions.environment["DISPLAY"] = hostDisplay;
    server.emplace(command, serverOptions);
    close(number[1]);
    FILE* stream = fdopen(number[0], "r");
    int display = -1;
    const bool started = stream != nullptr && std::fscanf(stream, "%d", &display) == 1;
    if (stream != nullptr) std::fclose(stream);
    if (!started) throw std::runtime_error(command.front() + " did not start: " + server->output());
    return ":" + std::to_string(display);
}

// Runs a client of the display to its end, as xrandr.
void runToEnd(std::vector<std::string> command, const std::string& display) {
    Process::Options clientOptions;
    clientOptions.environment["DISPLAY"] = display;
    Process client(command, clientOptions);
    const auto status = client.waitForExit(10s);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        throw std::runtime_error(command.front() + " failed on " + display + ": " + client.output());
    }
}

// What xrdb -merge does on a fresh server, where the resource database is empty.
void setXftDpi(Display* display, int dpi) {
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display, False);
}

}  // namespace

PrivateDisplay::PrivateDisplay(DisplayOptions options) : options_(options) {
    using TwoMonitors = DisplayOptions::TwoMonitors;
    const std::string dpi = std::to_string(options_.dpi);
    if (options_.twoMonitors == TwoMonitors::none) {
        name_ = startServer(server_, xvfbCommand());
    } else {
        // Xvfb can make neither kind of monitor; Xephyr, which shows its screens in another server, can.
        const std::string host = startServer(host_, {"Xvfb", "-screen", "0", "2880x1024x24"});
        std::vector<std::string> nested{"Xephyr", "-dpi", dpi};
        if (options_.twoMonitors == TwoMonitors::randr) {
            nested.insert(nested.end(), {"-screen", "2880x1024"});
        } else {
            nested.insert(nested.end(),
                          {"-screen", "1280x1024", "-screen", "1600x900", "+xinerama", "-extension", "RANDR"});
        }
        name_ = startServer(server_, nested, host);
        if (options_.twoMonitors == TwoMonitors::randr) {
            // The server lists a primary monitor first whatever the order it was made in.
            runToEnd({"xrandr", "--setmonitor", "left", "1280/339x1024/271+0+0", "none"}, name_);
            runToEnd({"xrandr", "--setmonitor", "*right", "1600/423x900/238+1280+0", "default"}, name_);
        }
    }
    Connection connection(name_);
    if (options_.dpi != 96) setXftDpi(connection.get(), options_.dpi);
    if (options_.mapTypedCharacters) mapTypedCharacters(connection.get());
    takeKeysFromSynthesis(connection.get());
    auto command = windowManagerCommand(options_.windowManager);
    if (command.empty()) return;
    Process::Options managerOptions;
    managerOptions.environment["DISPLAY"] = name_;
    windowManager_.emplace(command, managerOptions);
    if (!connection.waitFor([&] { return windowManagerUp(connection.get()) || !windowManager_->running(); }, 10s) ||
        !windowManager_->running()) {
        throw std::runtime_error(command.front() + " did not start on " + name_ + ": " + windowManager_->output());
    }
    // openbox announces itself a moment before it manages windows, and a window mapped in that
    // moment stays unmanaged for good. So a window of ours is mapped, afresh until the window
    // manager takes it on, and let go again before any test's window comes.
    Display* look = connection.get();
    const auto end = std::chrono::steady_clock::now() + 10s;
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < end) {
        Window trial = XCreateSimpleWindow(look, DefaultRootWindow(look), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(look, trial);
        managed = connection.waitFor([&] { return listsClient(look, trial); }, 250ms);
        XDestroyWindow(look, trial);
        if (managed) managed = connection.waitFor([&] { return !listsClient(look, trial); }, 10s);
    }
    if (!managed) throw std::runtime_error(command.front() + " did not manage windows on " + name_);
}

PrivateDisplay::~PrivateDisplay() {
    thawServer();  // or the window manager and clients could not end
    for (auto& client : clients_) client->stop(SIGTERM, 2s);
    if (windowManager_) windowManager_->stop(SIGTERM, 2s);
    if (server_) server_->stop(SIGTERM, 2s);
    if (host_) host_->stop(SIGTERM, 2s);
}

Process& PrivateDisplay::startClient(std::vector<std::string> command, const std::string& what,
                                     const std::function<bool()>& ready, std::chrono::milliseconds deadline,
                                     std::map<std::string, std::optional<std::string>> environment) {
    Process::Options clientOptions;
    clientOptions.environment = std::move(environment);
    clientOptions.environment["DISPLAY"] = name_;
    clients_.push_back(std::make_unique<Process>(std::move(command), clientOptions));
    Process& client = *clients_.back();
    if (ready) {
        Connection connection(name_);
        if (!connection.waitFor([&] { return ready() || !client.running(); }, deadline) || !client.running()) {
            throw std::runtime_error(what + " did not start on " + name_ + ": " + client.output());
        }
    }
    return client;
}

void PrivateDisplay::killServer() {
    if (server_) server_->stop(SIGKILL, 5s);
}

std::vector<std::string> PrivateDisplay::xvfbCommand() const {
    const std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
    return {"Xvfb", "-screen", "0", screen, "-dpi", std::to_string(options_.dpi)};
}

void PrivateDisplay::replaceServer() {
    if (options_.twoMonitors != DisplayOptions::TwoMonitors::none) throw std::logic_error("replaceServer: nested");
    killServer();
    std::vector<std::string> command = xvfbCommand();
    command.insert(command.begin() + 1, name_);
    try {
        startServer(server_, command);
    } catch (const std::runtime_error&) {
        server_.reset();
        Connection taken(name_);  // throws unless another server answers to the name
    }
}

bool PrivateDisplay::serverRunning() { return server_ && server_->running(); }

void PrivateDisplay::freezeServer() {
    if (server_) server_->kill(SIGSTOP);
}

void PrivateDisplay::thawServer() {
    if (server_) server_->kill(SIGCONT);
}

}  // namespace tixing::testing
