#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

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
    std::filesystem::path home_;
    pid_t daemon_ = -1;
};

}  // namespace tixing::testing
