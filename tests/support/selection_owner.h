#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>

namespace tixing::testing {

// Another program on the X server that owns a selection ("CLIPBOARD", "PRIMARY") and hands its text
// to whoever asks, from a thread of its own, until destroyed. An owner that predates UTF-8 offers
// Latin-1 STRING only.
class SelectionOwner {
public:
    SelectionOwner(const char* selection, std::string bytes, bool speaksUtf8 = true);
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    // How many times it has handed its text over: once an owner has, the requestor has it in its queue.
    int handedOver() const { return handedOver_; }

private:
    void serve(const std::stop_token& stop, Atom selection, const std::string& bytes, bool speaksUtf8);

    Display* display_;
    Window window_;
    std::atomic<int> handedOver_ = 0;
    std::jthread server_;
};

}  // namespace tixing::testing
