#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/speech/captured_sound.h"
#include "tests/system/program.h"

namespace tixing::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines "key=value" of a desktop entry's [Desktop Entry] group, as a set of whole lines.
std::set<std::string> desktopEntryLines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
        } else if (inEntry && line.find('=') != std::string::npos) {
            lines.insert(line);
        }
    }
    return lines;
}

bool hasKey(const std::set<std::string>& lines, const std::string& key) {
    for (const auto& line : lines) {
        if (line.starts_with(key + "=") && line.size() > key.size() + 1) return true;
    }
    return false;
}

// A prefix under /tmp that cmake --install fills, removed when the test ends.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tixing-install-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        scratch = pattern;
        prefix = scratch / "prefix";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // Installs the build this test belongs to; the program lies at the top of its build directory.
    // Installing the component, not everything, writes install_manifest_tixing.txt, so a user's
    // install_manifest.txt in the same build directory still lists what a real install put in place.
    // Stripped, as a packager would install it: the program loads only the very module it was built
    // with, so the install must leave that module's bytes as they are.
    int install() {
        log = scratch / "install.log";
        std::string command = "cmake --install '" + buildDirectory.string() +
                              "' --component tixing --strip --prefix '" + prefix.string() + "' >'" + log.string() +
                              "' 2>&1";
        return std::system(command.c_str());
    }

    const fs::path buildDirectory = fs::path(TIXING_PROGRAM).parent_path();
    fs::path scratch;
    fs::path prefix;
    fs::path log;
};

TEST_F(InstallTest, InstallsTheProgramItsMenuEntryIconAndVoiceAndTheInstalledProgramShowsThePanelAndSpeaks) {
    ASSERT_EQ(install(), 0) << readFile(log);

    fs::path program = prefix / "bin" / "tixing";
    ASSERT_TRUE(fs::is_regular_file(program)) << readFile(log);
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << "the installed program is not executable";

    fs::path entry = prefix / "share" / "applications" / "tixing.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry)) << readFile(log);
    std::string text = readFile(entry);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
    auto lines = desktopEntryLines(text);
    for (const char* line : {"Type=Application", "Exec=tixing", "Terminal=false", "Categories=Utility;",
                             "Name[zh_CN]=提醒", "Icon=tixing"}) {
        EXPECT_EQ(lines.count(line), 1u) << "missing " << line << " in\n" << text;
    }
    for (const char* key : {"Name", "Comment", "Comment[zh_CN]"}) {
        EXPECT_TRUE(hasKey(lines, key)) << "missing " << key << " in\n" << text;
    }
    // The entry's icon, by the name it gives, where desktops look for an application's scalable icon.
    fs::path icon = prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "tixing.svg";
    ASSERT_TRUE(fs::is_regular_file(icon)) << readFile(log);
    std::string svg = readFile(icon);
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg;
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("viewBox=\"0 0 64 64\""), std::string::npos) << svg;
    EXPECT_TRUE(svg.ends_with("</svg>\n")) << svg;

    EXPECT_EQ(readFile(buildDirectory / "install_manifest.txt").find(prefix.string()), std::string::npos)
        << "a test install overwrote the manifest that a user's uninstall reads";

    // The installed copy stands on its own: started from the prefix, it brings up its panel, and
    // finds its voice module there to speak the confirmation.
    const fs::path capture = scratch / "heard.wav";
    Program installed({{"TIXING_SPEECH", "local"}, {"TIXING_AUDIO_SINK", captureSink(capture)}}, program);
    Screen screen{installed};
    Window panel = screen.waitForPanelWithoutReminders();
    Geometry geometry = screen.probe().geometry(panel);
    EXPECT_EQ(geometry.width, 200);
    EXPECT_EQ(geometry.height, 100);
    EXPECT_EQ(geometry.x, screen.probe().screenWidth() - 200);
    screen.clickButton(panel);
    EXPECT_TRUE(waitUntil([&] { return capturedAtLeast(capture, 1.0); }, 10s))
        << "the installed program does not speak";
}

}  // namespace
}  // namespace tixing::testing
