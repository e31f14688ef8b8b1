#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/temporary_directory.h"

// fcitx5 for the benchmarks that set the panel beside an input-method server.
namespace tixing::bench {

// fcitx5 on the benchmark display, with a home of its own, as a Chinese desktop runs it: its XIM
// front end and a keyboard, which hands every key back, without the D-Bus ones. Returns once it has
// registered as a server.
class Fcitx {
public:
    Fcitx() : server_({"fcitx5", "--disable=all", "--enable=xim,xcb,keyboard", "-D"}, options(home_)) {
        using namespace std::chrono_literals;
        Display* display = XOpenDisplay(nullptr);
        if (!display) throw std::runtime_error("cannot open the X display");
        const Atom server = XInternAtom(display, "@server=fcitx", False);
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (XGetSelectionOwner(display, server) == None && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(10ms);
        }
        const bool up = XGetSelectionOwner(display, server) != None;
        XCloseDisplay(display);
        if (!up) throw std::runtime_error("fcitx5 did not come up");
    }
    ~Fcitx() { server_.stop(SIGTERM, std::chrono::seconds(2)); }  // before its home goes
    Fcitx(const Fcitx&) = delete;
    Fcitx& operator=(const Fcitx&) = delete;

private:
    static testing::ProcessOptions options(const testing::TemporaryDirectory& home) {
        testing::ProcessOptions options;
        const std::string path = home.path().string();
        options.environment = {{"HOME", path},
                               {"XDG_CONFIG_HOME", path + "/config"},
                               {"XDG_DATA_HOME", path + "/data"},
                               {"XDG_CACHE_HOME", path + "/cache"}};
        return options;
    }

    testing::TemporaryDirectory home_;
    testing::Process server_;
};

}  // namespace tixing::bench
