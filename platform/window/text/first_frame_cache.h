#pragma once

#include <pango/pango.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/window/text/glyph_cache.h"
#include "platform/window/text/text.h"

namespace tixing::platform::window {

// Characters a window's texts may show at a later start though not at this one, such as every digit
// of a field that shows a number.
struct MoreGlyphs {
    Font font;
    std::string characters;
};

// The glyphs of a window's first frame, kept in a file of the user's cache directory
// ($XDG_CACHE_HOME/tixing/, by default ~/.cache/tixing/) from one start to the next, so that the
// next start can draw that frame before fontconfig and Pango are ready.
//
// The file is trusted only under the key it was written with: everything that changes how the
// glyphs look (this build of the program, the display's resolution and visual, the locale, the
// font configuration's files and the font directories, as far as their times tell). A change the
// key cannot see costs one frame: after the real paint the glyphs are learnt again, and the file is
// rewritten if they differ.
class FirstFrameCache {
public:
    // windowKey: what the window itself knows of its glyphs, such as its resolution and visual.
    FirstFrameCache(std::string_view name, std::string windowKey, std::vector<MoreGlyphs> more);

    // Whether there is a file of this name, valid or not.
    static bool kept(std::string_view name);

    // The glyphs of the file, if it is there, ours, whole and written under the same key.
    const GlyphCache* load();
    // A line laid out for the real frame, whose glyphs the file should keep.
    void drawn(const Font& font, std::string_view utf8);
    // After the real frame: learns the glyphs of every line drawn, and of the more glyphs, and
    // writes them if the file did not hold just those; removes the file if some could not be learnt.
    void learn(PangoContext* context);

    std::optional<std::filesystem::path> file() const { return file_; }

private:
    std::optional<std::filesystem::path> file_;  // none without a home or cache directory
    std::string key_;
    std::vector<MoreGlyphs> more_;
    std::vector<std::pair<Font, std::string>> drawn_;
    std::optional<GlyphCache> loaded_;
};

}  // namespace tixing::platform::window
