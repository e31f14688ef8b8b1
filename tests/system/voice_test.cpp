/*
 * Checks that without credentials an announcement is still heard, while the speech service
 * receives no text. The program's sound goes into a capture file, which the test polls until it
 * holds a second of audio. The process's memory map is read before the button press and again
 * after the sound, which shows when the libraries were loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/speech/captured_sound.h"
#include "tests/system/program.h"
#include "tests/system/speech_service.h"

namespace tixing::testing {
namespace {

using namespace std::chrono_literals;

// Whether the process has a shared library of that name mapped.
bool hasLoaded(pid_t pid, const std::string& library) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        // Compares only the start of the file name, so "libcurl.so" also matches a mapping of
        // "/usr/lib/libcurl.so.4". Lines without a slash, such as [heap], are passed over.
        if (slash != std::string::npos && line.compare(slash + 1, library.size(), library) == 0) return true;
    }
    return false;
}

constexpr const char* networkAndAudioStacks[] = {"libcurl.so", "libgstreamer-1.0.so", "libespeak-ng.so"};

TEST(Voice, WithoutCredentialsTheLocalVoiceSpeaksAndTheStacksLoadOnlyThen) {
    SpeechService service;  // listening, but given no credentials: it must hear nothing
    const std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("tixing-voice-test-" + std::to_string(::getpid()) + ".wav");
    auto settings = service.settings();
    // The service's URLs stay in the settings, so a text sent there despite the missing
    // credentials would show in its log.
    for (const char* name : {"TIXING_APP_ID", "TIXING_API_KEY", "TIXING_SECRET_KEY"}) settings.erase(name);
    settings["TIXING_SPEECH"] = "auto";
    settings["TIXING_AUDIO_SINK"] = captureSink(capture);
    Program program(settings);
    Screen screen(program);
    Window panel = screen.waitForPanelWithoutReminders();
    for (const char* library : networkAndAudioStacks) {
        EXPECT_FALSE(hasLoaded(program.pid(), library)) << library << " is loaded before anything is spoken";
    }

    screen.clickButton(panel);
    // Once sound has been captured the libraries are in use, so the check after it needs no wait
    // of its own.
    EXPECT_TRUE(waitUntil([&] { return capturedAtLeast(capture, 1.0); }, 10s))
        << "the confirmation is not a second of sound";
    for (const char* library : networkAndAudioStacks) {
        EXPECT_TRUE(hasLoaded(program.pid(), library)) << library << " is not loaded with the voice module";
    }
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::is_empty(program.runtimeDirectory()); }, 5s));
    EXPECT_TRUE(service.texts().empty());
    std::filesystem::remove(capture);
}

}  // namespace
}  // namespace tixing::testing
