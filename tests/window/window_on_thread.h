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
    // For a window that other code builds and loops, such as an Interface: the body builds it,
    // hands its Root to `built`, and then runs its loop.
    using Body = std::function<void(const std::function<void(platform::window::Root&)>& built)>;
    struct BuiltBy {
        Body body;
    };

    explicit WindowOnThread(std::function<void(platform::window::Root&)> setUp)
        : WindowOnThread(BuiltBy{[setUp = std::move(setUp)](const auto& built) {
              platform::window::Root root;
              setUp(root);
              built(root);
              root.run();
          }}) {}

    explicit WindowOnThread(BuiltBy builder) {
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, body = std::move(builder.body), ready = std::move(ready)]() mutable {
            body([&](platform::window::Root& root) {
                root_ = &root;
                xWindow_ = root.xWindow();
                dispatcher_ = root.dispatcher();
                ready.set_value();
            });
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
