#pragma once

namespace tixing {

// The input panel as the program shows it: built, put in the lower-right corner and served on the
// calling thread until its loop ends ("退出", a stop request, or the display gone). Returns false
// when it ended because the X display went away.
bool servePanel();

}  // namespace tixing
