#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/x11/x_connection.h"

// Text as selections carry it: the encodings owners answer in, read into UTF-8 or written from it.
namespace tixing::platform::window {

// Latin-1 when every character of the text has a Latin-1 form, as the STRING target promises to
// old clients; nothing when one has not.
std::optional<std::string> latin1From(std::string_view utf8);

// The text of an answer of the given type (format 8) as UTF-8: STRING is Latin-1, COMPOUND_TEXT
// goes through Xlib's converters, anything else is taken for UTF-8 (what it holds that is not is
// dropped later, with the control characters). Nothing when Xlib cannot convert it.
std::optional<std::string> utf8FromReply(XConnection& connection, Atom type, std::string_view bytes);

// The largest property one request can carry: more than that needs the INCR protocol.
std::size_t largestProperty(Display* display);

}  // namespace tixing::platform::window
