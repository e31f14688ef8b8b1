#pragma once

#include <filesystem>
#include <string_view>

// Where an announcement's audio lives while it plays: a directory made for it alone (mode 0700,
// under $XDG_RUNTIME_DIR, else the system's temporary directory) holding one file created there
// anew (mode 0600). A runtime directory that is not the user's own with mode 0700 counts as none,
// with one line on stderr the first time. Two announcements that pick the same name never meet, and no file this program
// did not create is ever written or removed.
namespace tixing::platform::audio {

class PrivateAudioFile {
public:
    // Creates the directory for a file called name and writes nothing yet, so that an announcement
    // knows it has somewhere to put its audio before it asks anyone for it. Throws
    // std::system_error when the directory cannot be made or the name would leave it.
    explicit PrivateAudioFile(std::string_view name);
    // The same, with the file written at once.
    PrivateAudioFile(std::string_view name, std::string_view bytes);
    // Removes whatever remove() has not, quietly.
    ~PrivateAudioFile();
    PrivateAudioFile(const PrivateAudioFile&) = delete;
    PrivateAudioFile& operator=(const PrivateAudioFile&) = delete;

    // Where the file is, or is to be, written.
    const std::filesystem::path& path() const noexcept { return file_; }

    // Creates the file, which must not exist yet, and writes bytes to it. Throws std::system_error
    // when it cannot be made or written, leaving nothing behind.
    void write(std::string_view bytes);

    // Removes the file and its directory; throws std::system_error when they cannot be removed.
    void remove();

private:
    void removeQuietly() noexcept;

    std::filesystem::path directory_;  // empty once removed
    std::filesystem::path file_;       // empty once removed
};

// For a program that must end at once, before its announcements have cleaned up after themselves:
// removes every private directory with its file that still exists, and makes every PrivateAudioFile
// created afterwards fail. Safe on any thread, at any moment.
void removeEveryAudioFile() noexcept;

}  // namespace tixing::platform::audio
