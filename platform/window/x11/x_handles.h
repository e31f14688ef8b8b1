#pragma once

#include <X11/Xlib.h>

#include <memory>

// The one owner of memory that Xlib hands over to be released with XFree: property data, lists of
// children, hint structures, nested argument lists.
namespace tixing::platform::window {

struct XFreeRelease {
    void operator()(void* data) const noexcept { XFree(data); }
};

template <typename Data>
using XOwned = std::unique_ptr<Data, XFreeRelease>;

}  // namespace tixing::platform::window
