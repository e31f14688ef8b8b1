#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// The figures the benchmarks print: the typical run, the best and the worst, and resident memory.
namespace tixing::bench {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::ranges::max_element(values);
}

inline double best(const std::vector<double>& values) { return values.empty() ? 0 : *std::ranges::min_element(values); }

// One row of a curve of times in milliseconds: the point on the curve, then the typical run, the
// best and the worst; a row at a time, so that a long benchmark shows its progress.
inline void printTimesRow(const char* curve, std::size_t point, const std::vector<double>& milliseconds) {
    std::printf("%s: %7zu %8.1f %8.1f %8.1f\n", curve, point, median(milliseconds), best(milliseconds),
                worst(milliseconds));
    std::fflush(stdout);
}

// Runs a timing that many times; nothing as soon as one of them fails.
template <typename Timing>
std::optional<std::vector<double>> timeRuns(int runs, Timing timing) {
    std::vector<double> milliseconds;
    for (int i = 0; i < runs; ++i) {
        const std::optional<double> one = timing();
        if (!one) return std::nullopt;
        milliseconds.push_back(*one);
    }
    return milliseconds;
}

}  // namespace tixing::bench
