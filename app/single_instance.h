#pragma once

#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "ui/panel.h"

namespace tixing {

// The one tixing of a user on an X display. The first start owns a selection named for the program,
// the user and the screen (_TIXING_U<uid>_S<screen>), held the way ICCCM's manager selections are,
// from a thread of its own for as long as the process runs. A later start asks that owner to show
// its panel and ends: the owner raises its panel, or, after "退出", opens a new one. When the owner
// has ended (or its display connection has), the selection is free again and the next start takes
// it; an owner that has not answered within two seconds counts as hung, and the selection is taken
// from it.
class SingleInstance {
public:
    // Nothing when another tixing of this user runs on the display and has taken the request to show
    // its panel. Throws std::runtime_error when the display cannot be opened.
    static std::unique_ptr<SingleInstance> claim();
    ~SingleInstance();  // gives the selection up
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Serves the panel on the calling thread, and a new one whenever another start asks for it while
    // none is up, until the last panel has been closed and no reminder waits any more, or a stop is
    // asked for (the X server gone among the reasons).
    void servePanels();

private:
    SingleInstance() = default;
    // After "退出": whether a new panel is asked for before the last reminder has fired.
    bool anotherPanelWanted();
    // On the owner's thread.
    bool take();
    void carryOut(unsigned long requestedAt);

    std::mutex mutex_;
    bool panelUp_ = false;  // from the start of servePanel to its end
    BringPanelToFront bringToFront_;
    bool panelWanted_ = false;   // a request not yet served by a panel
    bool ending_ = false;        // requests are refused from now on
    std::stop_source waitOver_;  // ends the wait for the last reminder when a panel is asked for
    std::jthread owner_;         // last: it ends before what it uses goes
};

}  // namespace tixing
