#pragma once

namespace tixing::platform::window {

// Teaches fontconfig the Windows names of the two Chinese faces the program asks for, so that they
// resolve to installed Simplified Chinese faces. Must run before the first text is laid out.
void loadFontAliases();

}  // namespace tixing::platform::window
