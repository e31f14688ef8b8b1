#include "platform/tasks.h"
#include "services/function.h"
#include "ui/interface.h"

namespace tixing {

void Function::notice(std::string text, int duration) const {
    // A Function of the task's own: the one this was called on may be gone before the task ends.
    platform::startTask(
        [text = std::move(text), duration]() mutable { Function().noticeThread(std::move(text), duration); });
}

void Function::noticeThread(std::string text, int duration) const {
    // Spoken alongside, never waited for: the banner shows however the speech fares.
    platform::startTask([text] { Function().speak(text); });
    Interface window(600, 50);
    auto [x, y] = window.getCenterPos();
    window.preConfig(x, y);
    window.drawTest(text);
    window.autoClose(duration);
    window.endConfig();
}

}  // namespace tixing
