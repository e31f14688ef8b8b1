/*
 * Escapes text byte by byte with a fixed ASCII test, so each byte of a multi-byte UTF-8 character
 * becomes its own triplet.
 */
#include "platform/speech/percent_encoding.h"

namespace tixing::platform::speech {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view bytes) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        // Where char is signed, byte 0xE4 would shift to a negative index into hex; unsigned, it
        // gives 14 and 4, hence %E4.
        const auto c = static_cast<unsigned char>(byte);
        if (isUnreserved(c)) {
            encoded += byte;
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0x0F];
        }
    }
    return encoded;
}

}  // namespace tixing::platform::speech
