#pragma once

namespace tixing {

// The input panel as the program shows it: built, put in the lower-right corner and served on the
// calling thread until its loop ends ("退出", a stop request, or the display gone). Returns false
// when it ended because the X display went away.
bool servePanel();

// Whether an earlier start kept the glyphs the panel's first frame can be drawn from before its
// fonts are ready (Root::cacheFirstFrame). Cheap: whether they are still valid is known only later.
bool panelGlyphsKept();

// The name of the panel's cache file.
inline constexpr const char* panelGlyphs = "panel";

}  // namespace tixing
