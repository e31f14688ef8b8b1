/*
 * Starts a child program with its own environment and descriptors, then follows it until its wait
 * status is collected. The constructor prepares the arguments, the variables and an output file,
 * and passes them to one of two start paths, which both set the pid. From then on running() is the
 * gate: it reaps the child and keeps the status, and signalling, waiting and stopping go through
 * it first. The destructor ends a child still running before it removes the output file.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace tixing::testing {

namespace {

// The test's own environment with the options' variables set over it, or taken out.
std::vector<std::string> childEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view inherited = *variable;
        // A changed name is dropped here and added below, so it appears once: with DISPLAY mapped
        // to ":3", an inherited DISPLAY=:0 is skipped and DISPLAY=:3 appended.
        if (!changes.contains(std::string(inherited.substr(0, inherited.find('='))))) {
            variables.emplace_back(inherited);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) variables.push_back(name + "=" + *value);
    }
    return variables;
}

// The pointers borrow the strings' buffers, so texts must outlive the result and stay unaltered.
// The closing null is how exec finds the end.
std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Frees the action list even when a failed start throws.
struct SpawnActions {
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t actions;
};

}  // namespace

Process::Process(std::vector<std::string> arguments, Options options) : arguments_(std::move(arguments)) {
    if (arguments_.empty()) throw std::invalid_argument("a process needs a program");
    int outputFd = -1;
    if (options.captureOutput) {
        char pattern[] = "/tmp/tixing-test-output-XXXXXX";
        // mkstemp writes the chosen name into pattern, so the path is copied only afterwards.
        outputFd = mkstemp(pattern);
        if (outputFd < 0) throw std::runtime_error("mkstemp");
        outputFile_ = pattern;
    }
    std::vector<char*> argv = nullTerminated(arguments_);
    std::vector<std::string> environment = childEnvironment(options.environment);
    std::vector<char*> envp = nullTerminated(environment);
    // A constructor that throws gets no destructor call, so the descriptor and the file are
    // cleaned up here.
    try {
        options.spawn ? spawn(argv.data(), envp.data(), outputFd, options)
                      : fork(argv.data(), envp.data(), outputFd, options);
    } catch (...) {
        if (outputFd >= 0) close(outputFd);
        std::error_code ignored;
        if (!outputFile_.empty()) std::filesystem::remove(outputFile_, ignored);
        throw;
    }
    if (outputFd >= 0) close(outputFd);
    // The child has not been waited for yet, so its pid still names it even if it has already
    // ended. On failure this is -1 and waitForExit sleeps between looks instead.
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

void Process::fork(char* const* argv, char* const* envp, int outputFd, const Options& options) {
    startedAt_ = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // A test that crashes takes its children with it, instead of leaving them to hold CTest's
        // pipe open until its timeout.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (outputFd >= 0) {
            dup2(outputFd, STDOUT_FILENO);
            dup2(outputFd, STDERR_FILENO);
        }
        // After the capture above, so that it wins for stdout while stderr still goes to the file.
        if (options.standardOutput >= 0) dup2(options.standardOutput, STDOUT_FILENO);
        // Nothing of the test's (its X connections, its other children's pipes) leaks into the child.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != options.keepOpen) close(fd);
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
        execvpe(argv[0], argv, envp);
        // _exit, unlike exit, does not flush the stdio buffers copied from the test or run its
        // exit handlers.
        _exit(127);
    }
}

void Process::spawn(char* const* argv, char* const* envp, int outputFd, const Options& options) {
    SpawnActions spawn;
    posix_spawn_file_actions_t* actions = &spawn.actions;
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(actions, outputFd, STDERR_FILENO);
    }
    if (options.standardOutput >= 0) posix_spawn_file_actions_adddup2(actions, options.standardOutput, STDOUT_FILENO);
    // As the fork does, but in one close_range past the descriptor kept.
    for (int fd = 3; fd < options.keepOpen; ++fd) posix_spawn_file_actions_addclose(actions, fd);
    // With keepOpen 7 the loop closes 3 to 6 and this closes from 8 up; with -1 the loop does
    // nothing and this starts at 3.
    posix_spawn_file_actions_addclosefrom_np(actions, std::max(3, options.keepOpen + 1));
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(actions, options.workingDirectory.c_str());
    }
    // glibc starts the child by vfork and exec at once, so this is as good as "just before exec".
    startedAt_ = std::chrono::steady_clock::now();
    // The error comes back as the result, not in errno.
    const int failed = posix_spawnp(&pid_, argv[0], actions, nullptr, argv, envp);
    if (failed != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + arguments_.front() + ": " + std::strerror(failed));
    }
}

Process::~Process() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(5));
    }
    if (pidFd_ >= 0) close(pidFd_);
    if (!outputFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(outputFile_, ignored);
    }
}

bool Process::running() {
    if (status_) return false;
    int status = 0;
    // Gives 0 while the child runs. Once it gives the pid, the child is reaped and the number may
    // be reused, so the stored status answers every later call.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

std::optional<int> Process::waitForExit(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (running()) {
        // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (pidFd_ >= 0) {
            // Readable once the child has ended.
            pollfd child{pidFd_, POLLIN, 0};
            ::poll(&child, 1, static_cast<int>(left.count()));
        } else {
            usleep(2000);  // a kernel without pidfd_open
        }
    }
    return status_;
}

void Process::kill(int signal) {
    if (running()) ::kill(pid_, signal);
}

// An empty result means that SIGKILL was needed, even though the status is then stored. A child
// that had already ended gets no signal, and its status is returned at once.
std::optional<int> Process::stop(int signal, std::chrono::milliseconds deadline) {
    kill(signal);
    if (auto status = waitForExit(deadline)) return status;
    kill(SIGKILL);
    waitForExit(std::chrono::seconds(5));
    return std::nullopt;
}

std::string Process::output() const {
    if (outputFile_.empty()) return {};
    // Opened afresh by path, so each call reads from the start and leaves the child's write
    // position alone.
    std::ifstream in(outputFile_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes the raw status, not an exit code: 32512 (127 * 256) gives "exit 127", and 9 gives "signal
// 9".
std::string describeStatus(const std::optional<int>& status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

}  // namespace tixing::testing
