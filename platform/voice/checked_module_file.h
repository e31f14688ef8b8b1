#pragma once

#include "platform/file_descriptor.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tixing::platform::voice {

// A module file read whole through one descriptor and found to hold exactly the bytes whose SHA-256
// digest is expected. The descriptor stays open, so that what is loaded next, through
// descriptorPath(), is the file that was read, whatever has since become of its name.
class CheckedModuleFile {
public:
    // Throws std::runtime_error, naming the file, when it cannot be opened or read, is not a regular
    // file, or its digest differs from expectedSha256 (lower-case hexadecimal).
    CheckedModuleFile(const std::filesystem::path& path, std::string_view expectedSha256);

    // A name of the open file that the dynamic loader can open: /proc/self/fd/N.
    std::string descriptorPath() const;

private:
    FileDescriptor file_;
};

}  // namespace tixing::platform::voice
