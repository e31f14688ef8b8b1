/*
 * Turns the fixed colour names and "#rrggbb" strings into 8-bit channels, and throws for whatever
 * it cannot read.
 */
#include "platform/window/x11/color.h"

#include <stdexcept>
#include <string>

namespace tixing::platform::window {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Not 0, which is a valid digit.
    return -1;
}

}  // namespace

Color Color::named(std::string_view name) {
    if (name == "grey" || name == "gray") return {190, 190, 190};
    if (name == "white") return {255, 255, 255};
    if (name == "black") return {0, 0, 0};
    if (name.size() == 7 && name[0] == '#') {
        std::uint8_t channels[3];
        for (int i = 0; i < 3; ++i) {
            int high = hexDigit(name[1 + 2 * i]);
            int low = hexDigit(name[2 + 2 * i]);
            // Leaves the loop for the throw below, so no half-read colour gets out. In "#1e90ff"
            // the first pair is 1 and 14, giving 30.
            if (high < 0 || low < 0) break;
            channels[i] = static_cast<std::uint8_t>(high * 16 + low);
            if (i == 2) return {channels[0], channels[1], channels[2]};
        }
    }
    throw std::invalid_argument("unknown colour: " + std::string(name));
}

}  // namespace tixing::platform::window
