#pragma once

#include <functional>

namespace tixing {

// Brings the panel to the front from any thread, for a request the user made at that X server time,
// and then runs brought on the panel's thread, before the panel takes another event; false, with
// nothing run, once the panel has gone.
using BringPanelToFront = std::function<bool(unsigned long requestedAt, const std::function<void()>& brought)>;

// The input panel as the program shows it: built, put in the lower-right corner and served on the
// calling thread until its loop ends: "退出", a stop request, or its connection lost (cut alone, as
// xkill does, the panel is gone as after "退出"). shown is called on this thread once the panel is
// built, before its loop starts.
void servePanel(const std::function<void(BringPanelToFront)>& shown = {});

}  // namespace tixing
