// Times Function::speak against the loopback double of the speech service, playing through
// "fakesink sync=true" (which takes the audio's real time): how long from speak starting until the
// synthesis request reaches the double, and how much longer speak takes than the audio itself. Each
// run is a pair of announcements from a fresh start: the first fetches a token and connects, the
// second finds both kept. Prints the median of several runs, after one run that loads GStreamer's
// plugins.
#include "bench/benchmark_main.h"
#include "platform/audio/audio_player.h"
#include "platform/speech/http_post.h"
#include "platform/speech/shared_service_state.h"
#include "services/function.h"
#include "tests/speech/media_duration.h"
#include "tests/speech/speech_double.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace tixing {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int runs = 10;

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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
            Function().speak("任务部署完成！");
            const auto end = Clock::now();
            if (i == 0) continue;  // plugin loading, once per process
            std::lock_guard lock(mutex);
            figures->untilRequest.push_back(Milliseconds(arrival - start).count());
            figures->overhead.push_back((Milliseconds(end - start) - audio).count());
        }
    }
    std::filesystem::remove_all(runtime);

    for (const auto& [which, figures] : {std::pair{"first", &first}, std::pair{"second", &second}}) {
        std::printf("speech: %s announcement: request reached double after %.1f ms (median of %d)\n", which,
                    median(figures->untilRequest), runs);
        std::printf("speech: %s announcement: speak took %.1f ms beyond the audio's %.0f ms (median of %d)\n", which,
                    median(figures->overhead), audio.count(), runs);
    }
    return 0;
}

}  // namespace
}  // namespace tixing

int main() { return tixing::bench::runBenchmark("speech_bench", tixing::run); }
