#pragma once

#include <cstddef>

namespace tixing::bench {

// Starts count reminders, each on its own task as the panel's button starts one, set for twelve
// hours from now: they wait for the whole run and never fall due. They end at a stop request
// (platform::requestStop), as when the program is told to end.
void startWaitingReminders(std::size_t count);

}  // namespace tixing::bench
