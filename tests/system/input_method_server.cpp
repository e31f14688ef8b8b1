#include "tests/system/input_method_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/window/x11/x_handles.h"
#include "tests/support/process.h"
#include "tests/support/x_events.h"
#include "tests/support/x_probe.h"

namespace tixing::testing {
namespace {

// The processes whose HOME is that directory: what a server started there, its helpers that left
// its process tree included.
std::vector<pid_t> processesAtHome(const std::filesystem::path& home) {
    const std::string wanted = "HOME=" + home.string();
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environment, variable, '\0')) {
            if (variable == wanted) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
                break;
            }
        }
    }
    return found;
}

std::string commandName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// A display killed while it is asked (as the fault tests kill theirs, and the server's end is waited
// for afterwards) answers "not listed" instead of ending the test process as Xlib's default does.
void carryOnWhenLost(Display*, void*) {}

// Whether the root window lists the server with a live owner.
bool registered(const std::string& displayName, const char* serverAtom) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return false;
    XSetIOErrorExitHandler(display, carryOnWhenLost, nullptr);
    bool up = false;
    Atom server = XInternAtom(display, serverAtom, True);
    if (server != None && XGetSelectionOwner(display, server) != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "XIM_SERVERS", False), 0, 64,
                           False, XA_ATOM, &type, &format, &count, &after, &data);
        platform::window::XOwned<unsigned char> owned(data);
        for (unsigned long i = 0; data != nullptr && i < count; ++i) up |= reinterpret_cast<Atom*>(data)[i] == server;
    }
    XCloseDisplay(display);
    return up;
}

}  // namespace

InputMethodServer::InputMethodServer(PrivateDisplay& display, InputMethodKind kind) : kind_(kind), display_(display) {
    char pattern[] = "/tmp/tixing-input-method-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    home_ = pattern;
    std::filesystem::create_directories(home_ / "runtime");
    std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
    const std::string home = home_.string();
    std::map<std::string, std::optional<std::string>> environment{
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/config"},
        {"XDG_CACHE_HOME", home + "/cache"},
        {"XDG_DATA_HOME", home + "/data"},
        {"XDG_RUNTIME_DIR", home + "/runtime"},
    };
    std::vector<std::string> command;
    if (kind == InputMethodKind::fcitx5) {
        // Pinyin first, as a Chinese desktop has it, so that typing letters brings up its candidate
        // window; its XIM front end, without the D-Bus ones a test machine has no bus for.
        std::filesystem::create_directories(home_ / "config/fcitx5");
        std::ofstream(home_ / "config/fcitx5/profile")
            << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
               "[Groups/0/Items/0]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n";
        // Loaded soon after start-up, as desktops have it, rather than at some client's first focus.
        std::ofstream(home_ / "config/fcitx5/config") << "[Behavior]\nPreloadInputMethod=True\n";
        command = {"fcitx5", "--disable=all", "--enable=xim,xcb,keyboard,pinyin,punctuation,classicui", "-D"};
    } else {
        // ibus brings its own bus; ibus-x11, which it starts, speaks XIM. It answers each key in turn
        // (its sync mode): otherwise it answers keys in the order its engine gets to them, which is
        // not always the order they were typed in when they come faster than it answers, as the
        // tests' keys do.
        command = {"ibus-daemon", "--xim", "--panel=disable", "--emoji-extension=disable"};
        environment["IBUS_ENABLE_SYNC_MODE"] = "1";
    }
    serverAtom_ = kind == InputMethodKind::fcitx5 ? "@server=fcitx" : "@server=ibus";
    displayName_ = display.name();
    const char* serverAtom = serverAtom_;
    const std::string& name = displayName_;
    Process& daemon = display.startClient(
        command, command.front(), [&] { return registered(name, serverAtom); }, std::chrono::seconds(10), environment);
    daemon_ = daemon.pid();
    // fcitx5 registers before it has loaded pinyin, and answers no client while it reads the
    // dictionaries; a test's first keys would wait out that load.
    if (kind == InputMethodKind::fcitx5 &&
        !waitUntil([&] { return daemon.output().find("Loaded addon pinyin") != std::string::npos; }, 10s)) {
        throw std::runtime_error("fcitx5 did not load pinyin: " + daemon.output());
    }
    if (kind == InputMethodKind::ibus) {
        // Pinyin for every context, as a Chinese desktop has it; ibus knows its engines a moment after
        // it has registered.
        environment["DISPLAY"] = name;
        ProcessOptions options;
        options.environment = environment;
        // (The choice exits with 1 even when it is taken, so ibus is asked afterwards.)
        const bool chosen = waitUntil(
            [&] {
                Process({"ibus", "engine", "libpinyin"}, options).waitForExit(5s);
                Process asked({"ibus", "engine"}, options);
                return asked.waitForExit(5s) && asked.output().starts_with("libpinyin");
            },
            10s);
        if (!chosen) throw std::runtime_error("ibus did not take its pinyin engine: " + daemon.output());
    }
}

InputMethodServer::~InputMethodServer() {
    // The daemon and every helper it started, in its tree or outside it (ibus's), stopped ones too,
    // end here, before the display's number can name the next display: a helper left running would
    // reach that one, as an ibus daemon that starts its XIM helper again does.
    const auto allEnded = [&] { return processesAtHome(home_).empty(); };
    for (pid_t helper : processesAtHome(home_)) {
        kill(helper, SIGTERM);
        kill(helper, SIGCONT);
    }
    if (!waitUntil(allEnded, 5s)) {
        for (pid_t helper : processesAtHome(home_)) kill(helper, SIGKILL);
        waitUntil(allEnded, 5s);
    }
    // Gone once its server is no longer registered with a live owner: its windows have gone with it,
    // and its clients have been told. (A display that has gone with it answers nothing.)
    waitUntil([&] { return !display_.serverRunning() || !registered(displayName_, serverAtom_); });
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

std::string InputMethodServer::modifiers() const { return kind_ == InputMethodKind::fcitx5 ? "@im=fcitx" : "@im=ibus"; }

pid_t InputMethodServer::pid() const {
    if (kind_ == InputMethodKind::fcitx5) return daemon_;
    // ibus-daemon hands XIM to ibus-x11, which it starts outside its own process tree.
    for (pid_t pid : processesAtHome(home_)) {
        if (commandName(pid) == "ibus-x11") return pid;
    }
    throw std::runtime_error("ibus-x11 is not running");
}

InputMethodThatFallsSilent::InputMethodThatFallsSilent(const std::string& displayName, int answers)
    : display_(XOpenDisplay(displayName.c_str())) {
    if (!display_) throw std::runtime_error("no X display");
    const Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    Atom selection = XInternAtom(display_, "@server=silent", False);
    XSetSelectionOwner(display_, selection, window_, CurrentTime);
    XChangeProperty(display_, root, XInternAtom(display_, "XIM_SERVERS", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&selection), 1);
    XSync(display_, False);
    server_ = std::jthread([this, answers](std::stop_token stop) { serve(stop, answers); });
}

InputMethodThatFallsSilent::~InputMethodThatFallsSilent() {
    server_.request_stop();
    server_.join();
    XCloseDisplay(display_);
}

void InputMethodThatFallsSilent::serve(const std::stop_token& stop, int answers) {
    const Atom transport = XInternAtom(display_, "TRANSPORT", False);
    while (const std::optional<XEvent> event = nextEvent(display_, stop)) {
        if (event->type != SelectionRequest) continue;
        asked_ = true;
        if (answers == 0) continue;
        --answers;
        const XSelectionRequestEvent& request = event->xselectionrequest;
        // Any locale, and Xlib's transport over X client messages.
        const std::string value = request.target == transport ? "@transport=X/" : "@locale=C,en_US,zh_CN";
        XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
        XSelectionEvent reply{
            SelectionNotify,  0,           True, display_, request.requestor, request.selection, request.target,
            request.property, request.time};
        XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }
}

}  // namespace tixing::testing
