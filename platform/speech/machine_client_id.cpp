#include "platform/speech/machine_client_id.h"

#include <cstdint>
#include <fstream>
#include <string_view>

namespace tixing::platform::speech {
namespace {

std::string firstLineOf(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// FNV-1a: not a secret-keeping hash, but the machine id is 128 random bits and 64 of them cannot be
// turned back into it; all that is needed is a stable name that differs between machines.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

std::string machineClientId() {
    std::string id = firstLineOf("/etc/machine-id");
    if (id.empty()) id = firstLineOf("/var/lib/dbus/machine-id");
    if (id.empty()) return "tixing-desktop";

    // Salted with our name so the value differs from what any other program derives the same way.
    std::uint64_t hash = fnv1a("tixing speech client\n" + id);
    std::string name = "tixing-";
    constexpr char hex[] = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4) name += hex[(hash >> shift) & 0xF];
    return name;
}

}  // namespace tixing::platform::speech
