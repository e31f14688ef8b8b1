#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tixing::platform::window {

// The one thing other threads may hold of a window: a way to have work carried out on the window's
// own thread.
//
// call() queues the work, wakes the window's loop and blocks until the work has run there; an
// exception it throws is rethrown in the caller. Once the window is gone (its loop ended, it was
// destroyed, its X connection was lost) call() returns false at once without running anything, and
// a call that was still waiting returns false as well. A call from the window's own thread runs
// inline, since waiting for itself would never end.
class Dispatcher {
public:
    Dispatcher();  // owned by the calling thread
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    bool call(const std::function<void()>& work);
    bool gone() const;

    // The window's side, on its own thread.
    int wakeFd() const { return wakeFd_; }  // readable while work is queued, or after wake()
    // Makes the loop look round without queuing anything; never blocks, from any thread.
    void wake();
    void runQueued();
    void close();

private:
    struct Request {
        const std::function<void()>* work = nullptr;
        bool running = false;
        bool finished = false;
        std::exception_ptr failure;
    };

    const std::thread::id owner_;
    const int wakeFd_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<Request*> queue_;
    bool closed_ = false;
};

}  // namespace tixing::platform::window
