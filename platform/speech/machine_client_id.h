#pragma once

#include <string>

namespace tixing::platform::speech {

// The speech service's "cuid": a stable name of this machine, at most 60 characters. It is a hash of
// /etc/machine-id, which machine-id(5) asks applications not to hand out as it is, or a fixed name
// where the machine has no id.
std::string machineClientId();

}  // namespace tixing::platform::speech
