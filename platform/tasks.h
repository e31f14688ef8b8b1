#pragma once

#include <cstddef>
#include <functional>

// Every long-running action of the program is a task: a detached thread whose failure ends it alone.
// The process must not end while a task still runs, so the tasks are counted and main waits for them.
namespace tixing::platform {

// Starts body on a new thread and returns at once. Any exception body throws is caught and dropped.
void startTask(std::function<void()> body);

// The number of tasks started and not yet ended.
std::size_t liveTasks();

// Blocks until no task is running. Tasks started by other tasks are waited for as well.
void waitForAllTasks();

}  // namespace tixing::platform
