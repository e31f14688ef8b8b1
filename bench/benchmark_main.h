#pragma once

#include <cstdio>
#include <exception>

namespace tixing::bench {

// A benchmark's main: it runs the benchmark and turns a failure into one line and exit status 1.
template <typename Run>
int runBenchmark(const char* name, Run run) {
    try {
        return run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
}

}  // namespace tixing::bench
