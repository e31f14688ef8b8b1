// first_announcement_bench: the announcements of a freshly started process, made as the program
// makes them (through the voice module, which the first one loads). speech_bench starts it, with the
// settings already in its environment, and reads the one line it prints: for each of two
// announcements of "任务部署完成！", the milliseconds from speak to the first audio buffer at the sink
// and from speak to its return. It lies beside the program, where the loader looks for the module.
#include "services/function.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

struct Timing {
    double firstBuffer = -1;
    double whole = 0;
};

// The sink writes the raw audio into a pipe, which a thread drains; its first byte is the first
// buffer's arrival at the sink.
Timing announce() {
    int ends[2];
    if (::pipe(ends) != 0) std::exit(1);
    ::setenv("TIXING_AUDIO_SINK", ("fdsink sync=true fd=" + std::to_string(ends[1])).c_str(), 1);
    std::optional<Clock::time_point> firstByte;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
            if (got > 0 && !firstByte) firstByte = Clock::now();
            if (got < 0) break;
        }
    });
    const auto start = Clock::now();
    try {
        tixing::Function().speak("任务部署完成！");
    } catch (...) {
        std::fputs("first_announcement_bench: speak failed\n", stderr);
        std::exit(1);
    }
    const auto end = Clock::now();
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    return {firstByte ? Milliseconds(*firstByte - start).count() : -1, Milliseconds(end - start).count()};
}

}  // namespace

int main() {
    const Timing first = announce();
    const Timing second = announce();
    std::printf("%.2f %.2f %.2f %.2f\n", first.firstBuffer, first.whole, second.firstBuffer, second.whole);
    return first.firstBuffer < 0 || second.firstBuffer < 0 ? 1 : 0;
}
