#include "tests/support/process_counts.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tixing::testing {
namespace {

std::size_t entriesIn(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) return 0;
    // Entries vanish while they are counted (a thread ending, a file closed); that is no error.
    std::size_t count = 0;
    for (auto entry = begin(entries); entry != end(entries); entry.increment(error)) {
        if (error) break;
        ++count;
    }
    return count;
}

}  // namespace

std::size_t threadCount(const std::string& pid) { return entriesIn("/proc/" + pid + "/task"); }

std::size_t openFileCount(const std::string& pid) { return entriesIn("/proc/" + pid + "/fd"); }

std::optional<double> residentMebibytes(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kibibytes = 0;
            status >> kibibytes;
            return kibibytes / 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return std::nullopt;
}

}  // namespace tixing::testing
