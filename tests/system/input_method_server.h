#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/private_display.h"

namespace tixing::testing {

// The input-method servers of the desktops users run, speaking XIM to the program.
enum class InputMethodKind { fcitx5, ibus };

// One of them on a private display, with a home of its own so that the user's configuration is
// never read or written; a program started with modifiers() in XMODIFIERS connects to it.
class InputMethodServer {
public:
    // Returns once the server has registered on the display.
    InputMethodServer(PrivateDisplay& display, InputMethodKind kind);
    ~InputMethodServer();
    InputMethodServer(const InputMethodServer&) = delete;
    InputMethodServer& operator=(const InputMethodServer&) = delete;

    std::string modifiers() const;
    // The process that answers the program's XIM requests: SIGSTOP makes a server that never answers.
    pid_t pid() const;

private:
    InputMethodKind kind_;
    PrivateDisplay& display_;
    std::string displayName_;
    const char* serverAtom_ = nullptr;  // the selection it registers
    std::filesystem::path home_;
    pid_t daemon_ = -1;
};

// A server that answers the first few questions about the transports it serves, then nothing: what
// a real server does that stops or ends at that point of a client's connecting, a moment no real
// server can be stopped at on purpose. It registers, as modifiers() names it, for as
// long as it lives.
class InputMethodThatFallsSilent {
public:
    InputMethodThatFallsSilent(const std::string& displayName, int answers);
    ~InputMethodThatFallsSilent();
    InputMethodThatFallsSilent(const InputMethodThatFallsSilent&) = delete;
    InputMethodThatFallsSilent& operator=(const InputMethodThatFallsSilent&) = delete;

    static std::string modifiers() { return "@im=silent"; }
    // Whether a client has asked it anything.
    bool asked() const { return asked_; }

private:
    void serve(const std::stop_token& stop, int answers);

    Display* display_;
    Window window_;
    std::atomic<bool> asked_ = false;
    std::jthread server_;
};

}  // namespace tixing::testing
