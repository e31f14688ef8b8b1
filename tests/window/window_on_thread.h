#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/window/dispatcher.h"
#include "platform/window/root.h"

namespace tixing::testing {

// A Root built and looped on a thread of its own, as the program runs every notice.
class WindowOnThread {
public:
    explicit WindowOnThread(std::function<void(platform::window::Root&)> setUp) {
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, setUp = std::move(setUp), ready = std::move(ready)]() mutable {
            platform::window::Root root;
            setUp(root);
            root_ = &root;
            xWindow_ = root.xWindow();
            dispatcher_ = root.dispatcher();
            ready.set_value();
            root.run();
            ended_ = true;
        });
        started.wait();
    }

    ~WindowOnThread() {
        dispatcher_->call([this] { root_->destroy(); });
        thread_.join();
    }

    WindowOnThread(const WindowOnThread&) = delete;
    WindowOnThread& operator=(const WindowOnThread&) = delete;

    platform::window::Dispatcher& dispatcher() { return *dispatcher_; }
    std::shared_ptr<platform::window::Dispatcher> sharedDispatcher() { return dispatcher_; }
    // Only to be touched through the dispatcher.
    platform::window::Root& root() { return *root_; }
    ::Window xWindow() const { return xWindow_; }
    bool ended() const { return ended_; }

private:
    std::thread thread_;
    platform::window::Root* root_ = nullptr;
    ::Window xWindow_ = None;
    std::shared_ptr<platform::window::Dispatcher> dispatcher_;
    std::atomic<bool> ended_ = false;
};

}  // namespace tixing::testing
