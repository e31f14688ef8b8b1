#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tixing::testing {

Process::Process(std::vector<std::string> arguments, Options options) : arguments_(std::move(arguments)) {
    if (arguments_.empty()) throw std::invalid_argument("a process needs a program");
    int outputFd = -1;
    if (options.captureOutput) {
        char pattern[] = "/tmp/tixing-test-output-XXXXXX";
        outputFd = mkstemp(pattern);
        if (outputFd < 0) throw std::runtime_error("mkstemp");
        outputFile_ = pattern;
    }
    std::vector<char*> argv;
    for (auto& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // A test that crashes takes its children with it, instead of leaving them to hold CTest's
        // pipe open until its timeout.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (outputFd >= 0) {
            dup2(outputFd, STDOUT_FILENO);
            dup2(outputFd, STDERR_FILENO);
        }
        if (options.standardOutput >= 0) dup2(options.standardOutput, STDOUT_FILENO);
        // Nothing of the test's (its X connections, its other children's pipes) leaks into the child.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != options.keepOpen) close(fd);
        }
        for (auto& [name, value] : options.environment) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (outputFd >= 0) close(outputFd);
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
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
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

std::optional<int> Process::waitForExit(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (running()) {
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

std::optional<int> Process::stop(int signal, std::chrono::milliseconds deadline) {
    kill(signal);
    if (auto status = waitForExit(deadline)) return status;
    kill(SIGKILL);
    waitForExit(std::chrono::seconds(5));
    return std::nullopt;
}

std::string Process::output() const {
    if (outputFile_.empty()) return {};
    std::ifstream in(outputFile_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string describeStatus(const std::optional<int>& status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

}  // namespace tixing::testing
