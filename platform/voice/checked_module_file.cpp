#include "platform/voice/checked_module_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tixing::platform::voice {
namespace {

struct ChecksumFree {
    void operator()(GChecksum* checksum) const noexcept { g_checksum_free(checksum); }
};

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& why) {
    throw std::runtime_error("the voice module " + path.string() + " " + why);
}

// Without O_NONBLOCK, a FIFO put in the module's place would hold the announcement for ever in open().
int openForReading(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) refuse(path, std::string("cannot be opened: ") + std::strerror(errno));
    return fd;
}

}  // namespace

// The whole file, not its headers: a copy cut short still carries every header and note of the
// original in its first pages, and the dynamic loader maps the rest without reading it, so a missing
// tail shows only as SIGBUS when the code there first runs.
CheckedModuleFile::CheckedModuleFile(const std::filesystem::path& path, std::string_view expectedSha256)
    : file_(openForReading(path)) {
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0 || !S_ISREG(status.st_mode)) refuse(path, "is not a regular file");

    const std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file_.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            refuse(path, std::string("cannot be read: ") + std::strerror(errno));
        }
        g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(buffer), got);
    }
    if (std::string_view(g_checksum_get_string(checksum.get())) != expectedSha256) {
        refuse(path, "is not the one this program was built with (damaged, cut short or of another build)");
    }
}

std::string CheckedModuleFile::descriptorPath() const { return "/proc/self/fd/" + std::to_string(file_.get()); }

}  // namespace tixing::platform::voice
