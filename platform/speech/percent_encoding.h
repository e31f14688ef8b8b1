#pragma once

#include <string>
#include <string_view>

namespace tixing::platform::speech {

// Every byte but the unreserved A-Z a-z 0-9 - . _ ~ becomes %XX, so the result is safe both as a
// URL component and as a value of an application/x-www-form-urlencoded body.
std::string percentEncode(std::string_view bytes);

}  // namespace tixing::platform::speech
