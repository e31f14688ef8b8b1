#pragma once

// SIGTERM and SIGINT (a logout, `kill`, Ctrl+C in a terminal) end the program the clean way: they
// request a stop of every task (platform/tasks.h), so windows close, speech is cut short and its
// audio file removed, and main returns. A second signal ends the process at once, should anything
// still hang.
namespace tixing::platform {

// Call in main before any thread is started: the signals are blocked in every thread
// and taken by one thread of their own, so no thread is interrupted in the middle of its work.
void stopOnTerminationSignals();

}  // namespace tixing::platform
