#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/x11/color.h"
#include "platform/window/controls/label.h"
#include "platform/window/root.h"
#include "tests/support/x_probe.h"
#include "tests/window/window_on_thread.h"
#include "ui/interface.h"
#include "ui/panel.h"

namespace tixing::testing {
namespace {

using namespace platform::window;

// A window's pixels as 0xRRGGBB, row by row.
std::vector<unsigned long> pixelsOf(Display* display, Window window) {
    const Geometry at = geometryOf(display, window);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(at.width), static_cast<unsigned>(at.height),
                              AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (!image) return pixels;
    for (int y = 0; y < at.height; ++y) {
        for (int x = 0; x < at.width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return pixels;
}

// Where two pictures of one window differ, for a failure to name.
std::string differences(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, int width) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    std::string found;
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (++count <= 5) found += " (" + std::to_string(i % width) + "," + std::to_string(i / width) + ")";
    }
    return std::to_string(count) + " pixels differ:" + found;
}

// The panel's two pictures at one start: what its real frame shows, and the frame it had drawn as
// its background ahead of its fonts (plain grey when it drew none).
struct Frames {
    std::vector<unsigned long> real;
    std::vector<unsigned long> background;
};

class FirstFrame : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tixing-first-frame-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        directory_ = pattern;
        if (const char* cache = std::getenv("XDG_CACHE_HOME")) savedCacheHome_ = cache;
        setenv("XDG_CACHE_HOME", directory_.c_str(), 1);
    }
    void TearDown() override {
        if (savedCacheHome_) {
            setenv("XDG_CACHE_HOME", savedCacheHome_->c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
        std::filesystem::remove_all(directory_);
    }

    std::filesystem::path file() const { return directory_ / "tixing" / "panel.glyphs"; }

    static void waitUntilLearnt(WindowOnThread& window, XProbe& probe) {
        EXPECT_TRUE(probe.waitFor("the window on screen", [&] { return probe.viewable(window.xWindow()); }));
        // The first turn of its loop may come before it has read of the map; the second comes after
        // it has painted its real frame for it, and learnt its glyphs from it.
        window.dispatcher().call([] {});
        window.dispatcher().call([] {});
    }

    // One start of the panel as the program builds it, seen once its real frame is on screen.
    Frames start() {
        WindowOnThread panel(WindowOnThread::BuiltBy{[](const auto& built) {
            Interface window(200, 100);
            auto [x, y] = window.getCornerPos();
            window.preConfig(x, y);
            window.drawInput();
            built(*window.root);
            window.root->run();
        }});
        XProbe probe;
        waitUntilLearnt(panel, probe);
        Display* display = probe.display();
        Frames frames;
        // With the server held, no repaint of the panel's comes between the two pictures. A clear
        // that asks for no exposure shows the background and leaves the program unaware of it.
        XGrabServer(display);
        frames.real = pixelsOf(display, panel.xWindow());
        XClearArea(display, panel.xWindow(), 0, 0, 0, 0, False);
        frames.background = pixelsOf(display, panel.xWindow());
        XUngrabServer(display);
        XSync(display, False);
        return frames;
    }

    void expectDrawnFromTheCache(const Frames& frames, const char* when) {
        EXPECT_EQ(frames.real, frames.background)
            << when << ": the frame drawn ahead of the fonts is not the real one: "
            << differences(frames.real, frames.background, 200);
    }
    static void expectNotDrawnAhead(const Frames& frames, const char* when) {
        const std::vector<unsigned long> grey(frames.background.size(), Color::named("grey").pixel());
        EXPECT_EQ(frames.background, grey) << when << ": a frame was drawn ahead of the fonts";
        EXPECT_NE(frames.real, grey) << when << ": no real frame";
    }

    std::string fileBytes() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeFile(const std::string& bytes) const { std::ofstream(file(), std::ios::binary) << bytes; }

private:
    std::filesystem::path directory_;
    std::optional<std::string> savedCacheHome_;
};

TEST_F(FirstFrame, ALaterStartDrawsItFromTheCacheAsTheRealFrameLooksAndNeverTrustsASpoiledFile) {
    expectNotDrawnAhead(start(), "the first start");
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(std::filesystem::status(file()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(file().parent_path()).permissions(), std::filesystem::perms::owner_all);
    // Its time field shows another time of day than the start that wrote the file, most likely.
    expectDrawnFromTheCache(start(), "the second start");
    const std::string kept = fileBytes();
    ASSERT_GT(kept.size(), 100u);

    struct Spoiled {
        const char* what;
        std::function<void(std::string&)> spoil;
    };
    const Spoiled spoiled[] = {
        {"empty", [](std::string& bytes) { bytes.clear(); }},
        {"cut short", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
        {"scribbled over in a glyph", [](std::string& bytes) { bytes.at(bytes.size() - 40) ^= 0x5a; }},
        {"written under another key", [](std::string& bytes) { bytes.at(20) ^= 0x01; }},
        {"grown past any glyphs of ours", [](std::string& bytes) { bytes.append(2 << 20, 'x'); }},
    };
    for (const Spoiled& file : spoiled) {
        SCOPED_TRACE(file.what);
        std::string bytes = kept;
        file.spoil(bytes);
        writeFile(bytes);
        expectNotDrawnAhead(start(), "the start with the spoiled file");
        // It wrote the file anew.
        expectDrawnFromTheCache(start(), "the start after it");
    }
}

// Pango sets a right-to-left text from right to left, so its characters drawn one by one and set
// side by side from left to right are not its line: no frame can be drawn ahead of it, and the file
// an earlier start with other texts kept under the window's name would only make the next start
// wait for one.
TEST_F(FirstFrame, AWindowWithATextItsGlyphsCannotComposeRemovesTheFileItFinds) {
    start();  // the panel's, under the same name
    ASSERT_TRUE(std::filesystem::exists(file()));
    {
        WindowOnThread window([](Root& root) {
            root.setFixedGeometry({0, 0, 200, 100});
            root.add<Label>(Rect{0, 0, 200, 100}, "שלום",
                            TextStyle{{"微软雅黑", 12}, Color::named("white"), Color::named("black")});
            root.cacheFirstFrame(panelGlyphs, {});
        });
        XProbe probe;
        waitUntilLearnt(window, probe);
    }
    EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
}  // namespace tixing::testing
