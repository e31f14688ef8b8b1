#include <cstddef>
#include <ctime>
#include <vector>

#include "platform/window/controls/button.h"
#include "platform/window/controls/canvas.h"
#include "platform/window/controls/entry.h"
#include "platform/window/controls/label.h"
#include "platform/window/popup_menu.h"
#include "platform/window/root.h"
#include "services/time_of_day.h"
#include "ui/interface.h"

namespace tixing {

using namespace platform::window;

namespace {

constexpr const char* panelFont = "微软雅黑";
// The speech service takes at most 2 048 characters a request, so a longer text could never be
// spoken; a time of day needs a few characters, the room beyond is for white space before it.
// Without bounds a huge paste would hold the panel up for seconds.
constexpr std::size_t textFieldLength = 2048;
constexpr std::size_t timeFieldLength = 64;
constexpr int menuFontPoints = 10;
// However long a reminder's text, its item in the menu is cut to this many ems.
constexpr int menuItemMaxEms = 40;

std::string localTimeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace

void Interface::drawInput() {
    const int W = winWidth;
    const int H = winHight;
    const Color dark = Color::named("#111111");
    const Color white = Color::named("white");
    // The fonts need no scaling: the window's text is laid out at the display's scale already.
    root->add<Canvas>(scale(Rect{1, 1, W - 2, H - 2}), dark);
    timeText = &root->add<Entry>(scale(Rect{10, 10, W - 60, 20}), Font{panelFont, 10}, timeFieldLength);
    timeText->setText(localTimeOfDay());
    root->add<Label>(scale(Rect{W - 40, 9, 30, 20}), "时间", TextStyle{{panelFont, 12}, white, dark});
    inputText = &root->add<Entry>(scale(Rect{10, 40, W - 60, 20}), Font{panelFont, 10}, textFieldLength);
    root->add<Label>(scale(Rect{W - 40, 39, 30, 20}), "文本", TextStyle{{panelFont, 12}, white, dark});
    root->add<Button>(scale(Rect{10, 69, W - 20, 25}), "开启线程", TextStyle{{panelFont, 11}, white, dark},
                      [this] { confirm(); });
    // Return in either field presses the button, as in a dialog.
    timeText->onActivate([this] { confirm(); });
    inputText->onActivate([this] { confirm(); });
}

void Interface::rightKey() {
    menu = std::make_unique<PopupMenu>(*root, Font{panelFont, menuFontPoints}, menuItemMaxEms);
    root->onRightPress([this](const PointerEvent& event) { rmenu(event); });
}

// The menu is filled afresh each time it opens, so that it lists the reminders waiting then. One
// that fires while the menu is up is cancelled in vain when chosen: cancelPlan finds it gone.
void Interface::rmenu(const PointerEvent& event) {
    menu->clear();
    const std::vector<WaitingPlan> waiting = func.waitingPlans();
    for (const WaitingPlan& plan : waiting) {
        // A time already past today looks like one due soon: the day tells them apart.
        std::string item = plan.tomorrow ? "取消 明天 " : "取消 ";
        menu->addItem(item + plan.firesAt + " " + plan.text, [this, id = plan.id] { func.cancelPlan(id); });
    }
    // In view below them however many there are, after a separator.
    menu->addFootItem("退出", [this] { root->quit(); });
    menu->post(event.screen);
}

void Interface::confirm() {
    // Checked by the parser the reminder itself reads its time with, so that what is confirmed is
    // sure to fall due; a reminder that could never fire is answered, not confirmed.
    std::string time = timeText->text();
    if (!parseTimeOfDay(time)) {
        func.notice("时间格式错误！", 3);
        return;
    }
    func.notice("任务部署完成！", 3);
    // Copies, taken now: editing the fields later changes no reminder already started.
    std::string text = inputText->text();
    func.openPlan(std::move(text), std::move(time));
}

}  // namespace tixing
