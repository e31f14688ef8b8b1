/*
 * Makes a uniquely named directory under the system's temporary one and deletes the whole tree
 * when the object goes out of scope; copying is barred, as two owners would remove the same tree.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tixing::testing {

// A fresh directory, removed with all it holds.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tixing-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so path_ is taken from pattern
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        // A test may have made the directory read-only, which would keep its entries from being
        // removed.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Everything below the directory, at any depth.
    std::vector<std::filesystem::path> contents() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) found.push_back(entry.path());
        return found;
    }

private:
    std::filesystem::path path_;
};

}  // namespace tixing::testing
