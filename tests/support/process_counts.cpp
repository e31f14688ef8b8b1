#include "tests/support/process_counts.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

std::string threadStates(const std::string& pid) {
    std::string states;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // After the command, which may hold spaces and parentheses: the state, then fields 4 to 13,
        // then user and system time.
        std::istringstream fields(stat.substr(stat.rfind(')') + 1));
        std::string state, skipped;
        unsigned long user = 0, system = 0;
        fields >> state;
        for (int field = 4; field <= 13; ++field) fields >> skipped;
        fields >> user >> system;
        std::string where;
        std::getline(std::ifstream(task.path() / "wchan"), where);
        states += task.path().filename().string() + " " + state + " " + (where.empty() ? "-" : where) + " " +
                  std::to_string(user + system) + "; ";
    }
    return states;
}

namespace {

// One "Key: N kB" line of a file under /proc/<pid>/, in MiB, if the process is still there to ask.
std::optional<double> procMebibytes(const std::string& pid, const char* file, const std::string& wanted) {
    std::ifstream lines("/proc/" + pid + "/" + file);
    std::string key;
    while (lines >> key) {
        if (key == wanted) {
            double kibibytes = 0;
            lines >> kibibytes;
            return kibibytes / 1024;
        }
        lines.ignore(1 << 16, '\n');
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> residentMebibytes(const std::string& pid) { return procMebibytes(pid, "status", "VmRSS:"); }

std::optional<double> proportionalMebibytes(const std::string& pid) {
    return procMebibytes(pid, "smaps_rollup", "Pss:");
}

}  // namespace tixing::testing
