#include "platform/audio/private_audio_file.h"

#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tixing::platform::audio {
namespace {

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::filesystem::path privateDirectoryBase() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG base directories must be absolute; a relative one is to be ignored.
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    return std::filesystem::temp_directory_path();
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
    if (::mkdtemp(buffer.data()) == nullptr) throwErrno("making a private directory for the audio");
    directory_ = buffer.data();
    file_ = directory_ / std::string(name);
}

PrivateAudioFile::PrivateAudioFile(std::string_view name, std::string_view bytes) : PrivateAudioFile(name) {
    write(bytes);
}

PrivateAudioFile::~PrivateAudioFile() {
    removeQuietly();
}

void PrivateAudioFile::write(std::string_view bytes) {
    try {
        FileDescriptor fd(::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) throwErrno("creating the audio file");
        writeAll(fd.get(), bytes);
        if (fd.close() != 0) throwErrno("closing the audio file");
    } catch (...) {
        removeQuietly();
        throw;
    }
}

void PrivateAudioFile::remove() {
    if (!file_.empty()) {
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT) throwErrno("deleting the audio file");
        file_.clear();
    }
    if (!directory_.empty()) {
        if (::rmdir(directory_.c_str()) != 0 && errno != ENOENT) throwErrno("deleting the audio directory");
        directory_.clear();
    }
}

void PrivateAudioFile::removeQuietly() noexcept {
    if (!file_.empty()) ::unlink(file_.c_str());
    if (!directory_.empty()) ::rmdir(directory_.c_str());
    file_.clear();
    directory_.clear();
}

}  // namespace tixing::platform::audio
