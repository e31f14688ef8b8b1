#include "platform/voice/voice_loader.h"

#include "platform/voice/checked_module_file.h"
#include "platform/voice/collected_bytes.h"
#include "platform/voice/voice_module_digest.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tixing::platform::voice {
namespace {

std::filesystem::path programDirectory() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("the program cannot tell where it is");
    return program.parent_path();
}

const Entries& load() {
    const std::filesystem::path directory = programDirectory();
    const std::filesystem::path installed = (directory / TIXING_VOICE_MODULE_FROM_PROGRAM).lexically_normal();
    std::filesystem::path module;
    for (const std::filesystem::path& candidate :
         {directory / TIXING_VOICE_MODULE_NAME, installed / TIXING_VOICE_MODULE_NAME}) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(candidate, ignored)) {
            module = candidate.lexically_normal();
            break;
        }
    }
    if (module.empty()) {
        throw std::runtime_error("the voice module " TIXING_VOICE_MODULE_NAME " is neither in " + directory.string() +
                                 " nor in " + installed.string());
    }

    // Only the module built with this program, checked before any of it is mapped, and loaded
    // through the descriptor it was read by: a file put in its place meanwhile is never the one
    // loaded. Its own symbols stay its own (RTLD_LOCAL); it is never closed, as GStreamer and libcurl
    // keep threads and handlers of their own.
    const CheckedModuleFile checked(module, builtVoiceModuleDigest);
    void* handle = ::dlopen(checked.descriptorPath().c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        throw std::runtime_error("the voice module " + module.string() +
                                 " cannot be loaded: " + (why ? why : "unknown error"));
    }
    auto* entryPoint = reinterpret_cast<const Entries* (*)()>(::dlsym(handle, voiceModuleEntryPoint));
    const Entries* entries = entryPoint != nullptr ? entryPoint() : nullptr;
    if (entries == nullptr) throw std::runtime_error("the voice module " + module.string() + " has no entries");
    CollectedBytes failure;
    if (!entries->start(failure.sink())) {
        throw std::runtime_error("the voice module cannot start: " + failure.take());
    }
    return *entries;
}

struct Loaded {
    std::mutex mutex;
    const Entries* entries = nullptr;
    bool toldWhyNot = false;  // the user hears nothing: the first failure says why, once in a run
};

}  // namespace

const Entries& voiceModule() {
    static Loaded* loaded = new Loaded;  // never destroyed: a speech task may outlive static destructors
    std::lock_guard lock(loaded->mutex);
    if (loaded->entries != nullptr) return *loaded->entries;
    try {
        loaded->entries = &load();
    } catch (const std::runtime_error& error) {
        if (!std::exchange(loaded->toldWhyNot, true)) {
            std::fprintf(stderr, "tixing: %s; nothing is spoken\n", error.what());
        }
        throw;
    }
    return *loaded->entries;
}

}  // namespace tixing::platform::voice
