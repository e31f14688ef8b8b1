#pragma once

#include <filesystem>
#include <string_view>

// Where an announcement's audio lives while it plays: a directory made for it alone (mode 0700,
// under $XDG_RUNTIME_DIR, else the system's temporary directory) holding one file created there
// anew (mode 0600). Two announcements that pick the same name never meet, and no file this program
// did not create is ever written or removed.
namespace tixing::platform::audio {

class PrivateAudioFile {
public:
    // Creates the directory and in it the file called name, holding bytes. Throws
    // std::system_error when either cannot be made or written, leaving nothing behind.
    PrivateAudioFile(std::string_view name, std::string_view bytes);
    // Removes whatever remove() has not, quietly.
    ~PrivateAudioFile();
    PrivateAudioFile(PrivateAudioFile&&) noexcept;
    PrivateAudioFile& operator=(PrivateAudioFile&&) noexcept;
    PrivateAudioFile(const PrivateAudioFile&) = delete;
    PrivateAudioFile& operator=(const PrivateAudioFile&) = delete;

    const std::filesystem::path& path() const noexcept { return file_; }

    // Removes the file and its directory; throws std::system_error when they cannot be removed.
    void remove();

private:
    void removeQuietly() noexcept;

    std::filesystem::path directory_;  // empty once removed
    std::filesystem::path file_;       // empty once removed, or while not yet created
};

// For a program that must end at once, before its announcements have cleaned up after themselves:
// removes every private directory with its file that still exists, and makes every PrivateAudioFile
// created afterwards fail. Safe on any thread, at any moment.
void removeEveryAudioFile() noexcept;

}  // namespace tixing::platform::audio
