#pragma once

#include <algorithm>
#include <vector>

// The two figures every timing benchmark prints: the typical run and the worst one.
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

}  // namespace tixing::bench
