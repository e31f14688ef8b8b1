// Times speak, in process through the voice module's entries linked in, against the loopback double
// of the speech service, playing through "fakesink sync=true" (which takes the audio's real time):
// how long from speak starting until the synthesis request reaches the double, and how much longer
// speak takes than the audio itself. Each
// run is a pair of announcements from a fresh start: the first fetches a token and connects, the
// second finds both kept. Prints the median of several runs, after one run that loads GStreamer's
// plugins. Then the first and second announcements of fresh processes that speak as the program
// does, through the voice module (first_announcement.cpp), with the service and with the local voice.
#include "bench/benchmark_main.h"
#include "bench/figures.h"
#include "platform/audio/audio_player.h"
#include "platform/speech/http_post.h"
#include "platform/speech/shared_service_state.h"
#include "platform/voice/voice_entries.h"
#include "services/speak.h"
#include "tests/speech/media_duration.h"
#include "tests/speech/speech_double.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tixing {
namespace {

using bench::median;

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int runs = 10;
constexpr int freshProcesses = 7;

// One run of first_announcement_bench in the environment as it stands: its four figures.
std::vector<double> announceInAFreshProcess() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = TIXING_FIRST_ANNOUNCEMENT_BENCH;
    char* arguments[] = {program, nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    if (failed != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("first_announcement_bench failed");
    }
    std::istringstream figures(text);
    std::vector<double> values(4);
    for (double& value : values) figures >> value;
    return values;
}

// The medians, over fresh processes, of the first and the second announcement: to the first buffer
// at the sink, and in all.
void printFreshProcesses(const char* voice, double audioMilliseconds) {
    std::vector<std::vector<double>> columns(4);
    for (int i = 0; i < freshProcesses; ++i) {
        const auto values = announceInAFreshProcess();
        for (std::size_t c = 0; c < 4; ++c) columns[c].push_back(values[c]);
    }
    for (int announcement = 0; announcement < 2; ++announcement) {
        std::printf(
            "speech: %s, %s announcement of a fresh process: first buffer at the sink after %.1f ms, "
            "speak took %.1f ms%s (median of %d)\n",
            voice, announcement == 0 ? "first" : "second", median(columns[2 * announcement]),
            median(columns[2 * announcement + 1]) - audioMilliseconds,
            audioMilliseconds > 0 ? " beyond the audio" : " in all", freshProcesses);
    }
}

int run() {
    platform::speech::initHttp();
    platform::audio::initAudio();

    const std::string mp3Path = TIXING_TEST_DATA_DIR "/announcement.mp3";
    const Milliseconds audio = testing::mediaDuration(mp3Path);
    testing::SpeechDouble service(testing::readWholeFile(mp3Path));

    std::string runtime = (std::filesystem::temp_directory_path() / "tixing-bench-XXXXXX").string();
    if (::mkdtemp(runtime.data()) == nullptr) return 1;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TIXING_APP_ID", "12345678", 1);
    ::setenv("TIXING_API_KEY", "benchApiKey0123456789abc", 1);
    ::setenv("TIXING_SECRET_KEY", "benchSecretKey0123456789abcdef01", 1);
    ::setenv("TIXING_TOKEN_URL", service.tokenUrl().c_str(), 1);
    ::setenv("TIXING_TTS_URL", service.synthesisUrl().c_str(), 1);
    ::setenv("TIXING_AUDIO_SINK", "fakesink sync=true", 1);

    std::mutex mutex;
    Clock::time_point arrival;
    service.onSynthesisRequest([&](const testing::RecordedRequest& request) {
        std::lock_guard lock(mutex);
        arrival = request.arrival;
    });

    struct Figures {
        std::vector<double> untilRequest, overhead;
    };
    Figures first, second;
    for (int i = 0; i <= runs; ++i) {
        platform::speech::sharedServiceState().forgetEverything();
        for (Figures* figures : {&first, &second}) {
            const auto start = Clock::now();
            speakWith(platform::voice::Voice(&platform::voice::voiceEntries), "任务部署完成！");
            const auto end = Clock::now();
            if (i == 0) continue;  // plugin loading, once per process
            std::lock_guard lock(mutex);
            figures->untilRequest.push_back(Milliseconds(arrival - start).count());
            figures->overhead.push_back((Milliseconds(end - start) - audio).count());
        }
    }
    for (const auto& [which, figures] : {std::pair{"first", &first}, std::pair{"second", &second}}) {
        std::printf("speech: %s announcement: request reached double after %.1f ms (median of %d)\n", which,
                    median(figures->untilRequest), runs);
        std::printf("speech: %s announcement: speak took %.1f ms beyond the audio's %.0f ms (median of %d)\n", which,
                    median(figures->overhead), audio.count(), runs);
    }

    printFreshProcesses("service", audio.count());
    for (const char* name : {"TIXING_APP_ID", "TIXING_API_KEY", "TIXING_SECRET_KEY"}) ::unsetenv(name);
    ::setenv("TIXING_SPEECH", "local", 1);
    printFreshProcesses("local voice", 0);
    std::filesystem::remove_all(runtime);
    return 0;
}

}  // namespace
}  // namespace tixing

int main() { return tixing::bench::runBenchmark("speech_bench", tixing::run); }
