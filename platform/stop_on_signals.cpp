#include "platform/stop_on_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/tasks.h"

namespace tixing::platform {
namespace {

// Every signal whose default action ends the process, but for SIGKILL, which cannot be taken,
// SIGPIPE, which is ignored, and those of a fault in the program itself (SIGILL, SIGABRT, SIGFPE,
// SIGSEGV, SIGBUS, SIGTRAP, SIGSYS), which must end it where the fault is, with its core.
sigset_t endingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int ending : {
             SIGTERM, SIGINT, SIGHUP, SIGQUIT,
             // Nothing in the program uses these, nor asks for them (libcurl is told not to use
             // SIGALRM); from kill, or a timer of someone else's, they ask it to end.
             SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT,
             // The soft limit on CPU time; the hard one's SIGKILL comes next.
             SIGXCPU,
             // From kill. A write past the file-size limit sends it to the writing thread itself,
             // where it stays blocked, and that write fails with EFBIG as a full disk's would.
             SIGXFSZ,
         }) {
        sigaddset(&signals, ending);
    }
    // The real-time signals: SIGRTMIN is the first after those glibc keeps for its threads.
    for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) sigaddset(&signals, realTime);
    return signals;
}

}  // namespace

void stopOnTerminationSignals(std::function<void()> beforeForcedExit) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, nullptr) != 0) throw std::system_error(errno, std::generic_category(), "sigaction");

    const sigset_t signals = endingSignals();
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
