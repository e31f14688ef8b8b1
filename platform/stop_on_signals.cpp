#include "platform/stop_on_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "platform/tasks.h"

namespace tixing::platform {

void stopOnTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Threads inherit the mask, so every thread started from here on leaves the signals pending
    // for the one below.
    if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    }
    // Not a task: it waits for as long as the process lives, and main does not wait for it.
    std::thread([signals] {
        int received = 0;
        if (sigwait(&signals, &received) != 0) return;
        requestStop();
        if (sigwait(&signals, &received) != 0) return;
        _exit(128 + received);
    }).detach();
}

}  // namespace tixing::platform
