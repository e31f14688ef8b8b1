// Starts a test display as a test's PrivateDisplay does, prints its name (":3") on a line of its
// own, and keeps it until told to end (SIGTERM, SIGINT or SIGHUP). scripts/test-display.sh runs it,
// so that the shared display of the test suites and a test's own come up the one way.
//
//   tixing_test_display [--window-manager openbox|fluxbox|i3|none] [--dpi N] [--size WIDTHxHEIGHT]
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>

#include "tests/support/private_display.h"

namespace {

using tixing::testing::DisplayOptions;
using tixing::testing::WindowManager;

bool parse(int argc, char** argv, DisplayOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (option == "--window-manager") {
            if (value == "openbox")
                options.windowManager = WindowManager::openbox;
            else if (value == "fluxbox")
                options.windowManager = WindowManager::fluxbox;
            else if (value == "i3")
                options.windowManager = WindowManager::i3;
            else if (value == "none")
                options.windowManager = WindowManager::none;
            else
                return false;
        } else if (option == "--dpi") {
            options.dpi = std::stoi(value);
        } else if (option == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    DisplayOptions options;
    try {
        if (!parse(argc, argv, options)) {
            std::fprintf(stderr, "usage: %s [--window-manager openbox|fluxbox|i3|none] [--dpi N] [--size WxH]\n",
                         argv[0]);
            return 2;
        }
        // Blocked before anything starts, so that an early signal waits for sigwait below.
        sigset_t ending;
        sigemptyset(&ending);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, signal);
        sigprocmask(SIG_BLOCK, &ending, nullptr);
        tixing::testing::PrivateDisplay display(options);
        std::printf("%s\n", display.name().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&ending, &signal);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tixing_test_display: %s\n", error.what());
        return 1;
    }
    return 0;
}
