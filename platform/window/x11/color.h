#pragma once

#include <cstdint>
#include <string_view>

namespace tixing::platform::window {

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // "grey", "white", "black" (the X11 colours of those names) or "#rrggbb"; anything else throws
    // std::invalid_argument, since every colour the program uses is fixed.
    static Color named(std::string_view name);

    // 0xRRGGBB, as X wants for a background pixel on a TrueColor visual.
    unsigned long pixel() const { return (unsigned long)red << 16 | (unsigned long)green << 8 | blue; }
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace tixing::platform::window
