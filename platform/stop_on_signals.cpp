#include "platform/stop_on_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/tasks.h"

namespace tixing::platform {

void stopOnTerminationSignals(std::function<void()> beforeForcedExit) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, nullptr) != 0) throw std::system_error(errno, std::generic_category(), "sigaction");

    sigset_t signals;
    sigemptyset(&signals);
    for (int ending : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&signals, ending);
    // Threads inherit the mask, so every thread started from here on leaves the signals pending
    // for the one below.
    if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    }
    // Not a task: it waits for as long as the process lives, and main does not wait for it.
    std::thread([signals, beforeForcedExit = std::move(beforeForcedExit)] {
        int received = 0;
        if (sigwait(&signals, &received) != 0) return;
        requestStop();
        if (sigwait(&signals, &received) != 0) return;
        if (beforeForcedExit) beforeForcedExit();
        _exit(128 + received);
    }).detach();
}

}  // namespace tixing::platform
