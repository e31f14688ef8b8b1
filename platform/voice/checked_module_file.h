#pragma once

#include "platform/file_descriptor.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tixing::platform::voice {

// Why a module was not loaded: the file cannot be read, or is not the one this program was built
// with. Its message names the file.
class ModuleRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A module file read whole through one descriptor and found to hold exactly the bytes whose SHA-256
// digest is expected. The descriptor stays open, so that what is loaded next, through
// descriptorPath(), is the file that was read, whatever has since become of its name.
class CheckedModuleFile {
public:
    // Throws ModuleRefused when the file cannot be opened or read, is not a regular file, or its
    // digest differs from expectedSha256 (lower-case hexadecimal).
    CheckedModuleFile(const std::filesystem::path& path, std::string_view expectedSha256);

    // A name of the open file that the dynamic loader can open: /proc/self/fd/N.
    std::string descriptorPath() const;

private:
    FileDescriptor file_;
};

}  // namespace tixing::platform::voice
