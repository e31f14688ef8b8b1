#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tixing::testing {

// How a Process is started.
struct ProcessOptions {
    // Set in the child, over the test's own environment; a name mapped to nothing is removed.
    std::map<std::string, std::optional<std::string>> environment;
    std::filesystem::path workingDirectory;  // the test's own if empty
    int keepOpen = -1;                       // a descriptor the child inherits, such as a pipe's end
    bool captureOutput = true;               // or leave stdout and stderr to the test's
    int standardOutput = -1;                 // where stdout goes instead, such as a pipe the test reads
    // Started by posix_spawn, which runs nothing of ours between the fork and the exec, for a
    // benchmark that times a program from startedAt(): the fork's own work in the child (the death
    // signal, closing every descriptor one by one) would count as the program's start. Such a child
    // does not die with a test that crashes; a program that cannot be run throws here, instead of
    // ending with status 127.
    bool spawn = false;
};

// A child process of the test: started at construction, killed and reaped at destruction if it is
// still running. Its stdout and stderr go to a file of its own, which output() reads, so that a
// test can look at what it printed and a chatty child never blocks on a full pipe.
class Process {
public:
    using Options = ProcessOptions;

    // arguments[0] is looked up in PATH unless it holds a slash. Throws if the child cannot start.
    explicit Process(std::vector<std::string> arguments, Options options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Taken just before the child was started: what a benchmark times its start from.
    std::chrono::steady_clock::time_point startedAt() const { return startedAt_; }
    const std::string& name() const { return arguments_.front(); }
    bool running();
    // The wait status (as waitpid gives it) once the child has ended within the deadline. Blocks on
    // the child's end itself, not on rounds of looking.
    std::optional<int> waitForExit(std::chrono::milliseconds deadline);
    // Sends a signal, if the child still runs.
    void kill(int signal);
    // Sends the signal and waits; a child that outlives the deadline is killed outright.
    std::optional<int> stop(int signal, std::chrono::milliseconds deadline);
    // What the child has written to stdout and stderr so far.
    std::string output() const;

private:
    std::vector<std::string> arguments_;
    void fork(char* const* argv, char* const* envp, int outputFd, const Options& options);
    void spawn(char* const* argv, char* const* envp, int outputFd, const Options& options);

    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point startedAt_;
    int pidFd_ = -1;
    std::optional<int> status_;
    std::filesystem::path outputFile_;
};

// A description of a wait status for a failure message: "exit 0", "signal 9".
std::string describeStatus(const std::optional<int>& status);

}  // namespace tixing::testing
