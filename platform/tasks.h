#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>

// Every long-running action of the program is a task: a detached thread whose failure ends it alone.
// The process must not end while a task still runs, so the tasks are counted and main waits for them.
namespace tixing::platform {

// Starts body on a new thread and returns at once. Any exception body throws is caught and dropped.
void startTask(std::function<void()> body);

// The number of tasks started and not yet ended.
std::size_t liveTasks();

// Blocks until no task is running. Tasks started by other tasks are waited for as well.
void waitForAllTasks();
// The same, unless a stop of that token is asked for first; true once no task is running.
bool waitForAllTasks(std::stop_token interrupt);

// The program is ending before its tasks have (a signal, or the display gone): every task is asked
// to end at its next chance. A stop cannot be taken back. Anything that waits for long, a window's
// loop included, watches stopToken(), through a std::stop_callback where it blocks.
void requestStop();
std::stop_token stopToken();
bool stopRequested();
// Sleeps until the deadline; returns false at once, or as soon as a stop is requested.
bool sleepUnlessStopped(std::chrono::steady_clock::time_point deadline);

}  // namespace tixing::platform
