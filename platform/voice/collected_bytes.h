#pragma once

#include "platform/voice/voice_module.h"

#include <new>
#include <string>
#include <utility>

namespace tixing::platform::voice {

// What the module hands back through a ByteSink, kept in the caller's own string. Running out of
// memory on the way is kept for the caller to throw: nothing may leave the module's call by an
// exception.
class CollectedBytes {
public:
    ByteSink sink() {
        return {this, [](void* context, const char* data, std::size_t size) {
                    auto& collected = *static_cast<CollectedBytes*>(context);
                    try {
                        collected.bytes_.append(data, size);
                    } catch (...) {
                        collected.lost_ = true;
                    }
                }};
    }
    // Throws std::bad_alloc when some of it could not be kept.
    std::string take() {
        if (lost_) throw std::bad_alloc();
        return std::move(bytes_);
    }

private:
    std::string bytes_;
    bool lost_ = false;
};

}  // namespace tixing::platform::voice
