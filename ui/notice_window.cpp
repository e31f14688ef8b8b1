#include <chrono>
#include <string>

#include "platform/tasks.h"
#include "platform/window/controls/label.h"
#include "platform/window/root.h"
#include "ui/interface.h"

namespace tixing {

using namespace platform::window;

void Interface::drawTest(const std::string& text) {
    root->add<Label>(scale(Rect{0, 0, winWidth, winHight}), text,
                     TextStyle{{"宋体", 24}, Color::named("white"), Color::named("black")});
}

void Interface::autoClose(int duration) {
    platform::startTask([window = root->dispatcher(), &owner = *root, duration] { refresh(window, owner, duration); });
}

void Interface::refresh(std::shared_ptr<Dispatcher> window, Root& root, int leftTime) {
    // Every change is made on the window's own thread; a window already gone (closed by the user
    // through its title bar) ends the countdown at its next change.
    if (!window->call([&] { root.setStayOnTop(); })) return;
    if (!window->call([&] { root.setBorderless(false); })) return;
    // Seconds are counted from one start, so the titles do not drift by the time each change takes.
    auto next = std::chrono::steady_clock::now();
    while (leftTime > 0) {
        --leftTime;
        std::string title = std::to_string(leftTime) + "秒后自动关闭!";
        if (!window->call([&] { root.setTitle(title); })) return;
        next += std::chrono::seconds(1);
        // A program that is ending takes its notices down at once.
        if (!platform::sleepUnlessStopped(next)) break;
    }
    window->call([&] { root.destroy(); });
}

}  // namespace tixing
