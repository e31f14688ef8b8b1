#include "platform/tasks.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tixing::platform {
namespace {

// How many tasks are alive, and whether they have been asked to stop: one piece of the process-wide
// state, all of which docs/architecture.md lists.
struct TaskCount {
    std::mutex mutex;
    std::condition_variable_any ended;
    std::size_t live = 0;
    std::stop_source stop;
};

TaskCount& taskCount() {
    static TaskCount* count = new TaskCount;  // never destroyed: tasks may outlive static destructors
    return *count;
}

void taskEnded() {
    TaskCount& count = taskCount();
    std::lock_guard lock(count.mutex);
    if (--count.live == 0) count.ended.notify_all();
}

}  // namespace

void startTask(std::function<void()> body) {
    TaskCount& count = taskCount();
    {
        std::lock_guard lock(count.mutex);
        ++count.live;
    }
    try {
        std::thread([body = std::move(body)]() mutable {
            {
                // Moved out so that whatever the body holds is released before the task counts as ended.
                auto run = std::move(body);
                try {
                    run();
                } catch (...) {
                    // A failed task ends alone and silently; everything else goes on.
                }
            }
            taskEnded();
        }).detach();
    } catch (...) {
        taskEnded();
        throw;
    }
}

std::size_t liveTasks() {
    TaskCount& count = taskCount();
    std::lock_guard lock(count.mutex);
    return count.live;
}

void waitForAllTasks() {
    TaskCount& count = taskCount();
    std::unique_lock lock(count.mutex);
    count.ended.wait(lock, [&] { return count.live == 0; });
}

bool waitForAllTasks(std::stop_token interrupt) {
    TaskCount& count = taskCount();
    std::unique_lock lock(count.mutex);
    return count.ended.wait(lock, interrupt, [&] { return count.live == 0; });
}

void requestStop() { taskCount().stop.request_stop(); }

std::stop_token stopToken() { return taskCount().stop.get_token(); }

bool stopRequested() { return taskCount().stop.stop_requested(); }

bool sleepUnlessStopped(std::chrono::steady_clock::time_point deadline) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const std::stop_token stop = stopToken();
    // Nothing else notifies this variable: only the stop request or the deadline ends the wait.
    wake.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace tixing::platform
