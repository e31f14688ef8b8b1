#pragma once

#include <functional>

// SIGTERM, SIGINT, SIGHUP and SIGQUIT (a logout, `kill`, Ctrl+C or Ctrl+\ in a terminal, the
// terminal itself closing), and every other signal that would end the process by default, but for
// SIGKILL and those of a crash (SIGUSR1, SIGALRM, SIGXCPU, the real-time signals and the like), end
// the program the clean way: they request a stop of every task (platform/tasks.h), so windows
// close, speech is cut short and its audio file removed, and main returns. A second signal ends the
// process at once, should anything still hang; it runs beforeForcedExit first, which must not wait
// for any task. SIGPIPE is ignored: a reader gone from a pipe or socket is an error of that one
// write, not the end of the program.
namespace tixing::platform {

// Call in main before any thread is started: the signals are blocked in every thread and taken by
// one thread of their own, so no thread is interrupted in the middle of its work.
void stopOnTerminationSignals(std::function<void()> beforeForcedExit = {});

}  // namespace tixing::platform
