#pragma once

#include <chrono>
#include <filesystem>

namespace tixing::testing {

// How long the file plays, as GStreamer decodes it. Throws std::runtime_error when it cannot tell.
std::chrono::nanoseconds mediaDuration(const std::filesystem::path& file);

}  // namespace tixing::testing
