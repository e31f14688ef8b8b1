/*
 * Renders the icon once per requested size into a fresh ARGB32 cairo surface and appends each
 * image to one flat array: the size twice, as width and height, then its pixels row by row with
 * the alpha multiplication undone.
 */
#include "platform/window/x11/window_icon.h"

#include <cstdint>
#include <memory>

namespace tixing::platform::window {
namespace {

// Cairo keeps colours multiplied by their alpha; the icon property wants them as they are.
long unpremultiplied(std::uint32_t pixel) {
    const std::uint32_t alpha = pixel >> 24;
    if (alpha == 0) return 0;
    // Adding half of alpha rounds to the nearest value. For 0x80400000, alpha is 128 and red 64,
    // so red becomes (64 * 255 + 64) / 128 = 128 and the pixel 0x80800000.
    auto channel = [&](int shift) { return (((pixel >> shift) & 0xFF) * 255 + alpha / 2) / alpha; };
    return static_cast<long>(alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0));
}

}  // namespace

std::vector<long> windowIcon(std::initializer_list<int> sizes, const IconDrawing& draw) {
    std::vector<long> cardinals;
    for (int size : sizes) {
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy);
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
        draw(cr.get(), size);
        // Drawing still pending in cairo must reach the memory before the pixels are read
        // directly.
        cairo_surface_flush(surface.get());
        cardinals.push_back(size);
        cardinals.push_back(size);
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < size; ++x) cardinals.push_back(unpremultiplied(row[x]));
        }
    }
    return cardinals;
}

}  // namespace tixing::platform::window
