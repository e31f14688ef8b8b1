#pragma once

#include <unistd.h>

#include <utility>

namespace tixing::platform {

// Owns one open file descriptor, closed exactly once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    // close()'s own result, for callers that must know: it reports write errors that write() did
    // not (on NFS, for one).
    int close() noexcept { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

}  // namespace tixing::platform
