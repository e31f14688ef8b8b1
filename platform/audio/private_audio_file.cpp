#include "platform/audio/private_audio_file.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tixing::platform::audio {
namespace {

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// A runtime directory fit for the audio: the user's own, and no one else's to enter.
bool isPrivateDirectory(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 0777) == 0700;
}

std::filesystem::path privateDirectoryBase() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG base directories must be absolute; a relative one is to be ignored.
    if (runtime != nullptr && runtime[0] == '/') {
        if (isPrivateDirectory(runtime)) return runtime;
        // One that others may enter, or that is not there, counts as none, as the audio of a text
        // must not be where others could read it. Said once in a run: it is looked at for every
        // announcement. The one word of state here, for no more than that.
        static std::atomic<bool> told = false;
        if (!told.exchange(true)) {
            std::fprintf(stderr,
                         "tixing: XDG_RUNTIME_DIR %s is not a directory of this user's own with mode 0700, so "
                         "it is not used\n",
                         runtime);
        }
    }
    return std::filesystem::temp_directory_path();
}

// Every private directory that exists, so that a program that must end at once can still take them
// away (removeEveryAudioFile). Directories and files are made and removed under the lock, so the
// list is never behind the disk; once closed, no new one is made.
struct LiveDirectories {
    std::mutex mutex;
    std::vector<std::filesystem::path> paths;
    bool closed = false;
};

LiveDirectories& liveDirectories() {
    static auto* directories = new LiveDirectories;  // never destroyed: a signal may come during exit
    return *directories;
}

void forget(LiveDirectories& live, const std::filesystem::path& directory) {
    if (auto found = std::find(live.paths.begin(), live.paths.end(), directory); found != live.paths.end()) {
        live.paths.erase(found);
    }
}

[[noreturn]] void throwExiting() {
    throw std::system_error(std::make_error_code(std::errc::operation_canceled), "the program is exiting");
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno("writing the audio file");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

PrivateAudioFile::PrivateAudioFile(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "audio file name");
    }
    std::string pattern = (privateDirectoryBase() / "tixing-speech-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    LiveDirectories& live = liveDirectories();
    std::lock_guard lock(live.mutex);
    if (live.closed) throwExiting();
    if (::mkdtemp(buffer.data()) == nullptr) throwErrno("making a private directory for the audio");
    try {
        directory_ = buffer.data();
        live.paths.push_back(directory_);
        file_ = directory_ / std::string(name);
    } catch (...) {
        ::rmdir(buffer.data());
        forget(live, buffer.data());
        throw;
    }
}

PrivateAudioFile::PrivateAudioFile(std::string_view name, std::string_view bytes) : PrivateAudioFile(name) {
    write(bytes);
}

PrivateAudioFile::~PrivateAudioFile() { removeQuietly(); }

void PrivateAudioFile::write(std::string_view bytes) {
    try {
        LiveDirectories& live = liveDirectories();
        std::unique_lock lock(live.mutex);
        if (live.closed) throwExiting();
        FileDescriptor fd(::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) throwErrno("creating the audio file");
        lock.unlock();
        writeAll(fd.get(), bytes);
        if (fd.close() != 0) throwErrno("closing the audio file");
    } catch (...) {
        removeQuietly();
        throw;
    }
}

void PrivateAudioFile::remove() {
    LiveDirectories& live = liveDirectories();
    std::lock_guard lock(live.mutex);
    if (!file_.empty()) {
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT) throwErrno("deleting the audio file");
        file_.clear();
    }
    if (!directory_.empty()) {
        if (::rmdir(directory_.c_str()) != 0 && errno != ENOENT) throwErrno("deleting the audio directory");
        forget(live, directory_);
        directory_.clear();
    }
}

void PrivateAudioFile::removeQuietly() noexcept {
    LiveDirectories& live = liveDirectories();
    std::lock_guard lock(live.mutex);
    if (!file_.empty()) ::unlink(file_.c_str());
    if (!directory_.empty()) {
        ::rmdir(directory_.c_str());
        forget(live, directory_);
    }
    file_.clear();
    directory_.clear();
}

void removeEveryAudioFile() noexcept {
    LiveDirectories& live = liveDirectories();
    std::lock_guard lock(live.mutex);
    live.closed = true;
    for (const std::filesystem::path& directory : live.paths) {
        std::error_code ignored;
        // Made by mkdtemp for this program alone, holding no more than its one file.
        std::filesystem::remove_all(directory, ignored);
    }
    live.paths.clear();
}

}  // namespace tixing::platform::audio
