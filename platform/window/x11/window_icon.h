#pragma once

#include <cairo.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace tixing::platform::window {

// Draws with cairo into a square of size × size pixels, on a transparent ground.
using IconDrawing = std::function<void(cairo_t* cr, int size)>;

// A window icon as _NET_WM_ICON holds it, one image for each size: width, height, then a row after
// row of pixels 0xAARRGGBB, not premultiplied.
std::vector<long> windowIcon(std::initializer_list<int> sizes, const IconDrawing& draw);

}  // namespace tixing::platform::window
