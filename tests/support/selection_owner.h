#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstddef>
#include <limits>
#include <string>
#include <thread>

namespace tixing::testing {

// How a SelectionOwner answers.
struct Answering {
    // The targets it speaks: UTF8_STRING and STRING, Latin-1 STRING alone (an owner that predates
    // UTF-8), or COMPOUND_TEXT alone (a Motif program of old). The text is given in that encoding.
    enum Encoding { utf8, latin1Only, compoundTextOnly } encoding = utf8;
    // More than zero: the text goes in INCR chunks of this many bytes, however short it is.
    std::size_t chunk = 0;
    // After this many chunks the owner stops sending, as a program that hangs in mid-transfer.
    std::size_t stallAfter = std::numeric_limits<std::size_t>::max();
};

// Another program on the X server that owns a selection ("CLIPBOARD", "PRIMARY") and hands its text
// to whoever asks, from a thread of its own, until destroyed.
class SelectionOwner {
public:
    SelectionOwner(const char* selection, std::string bytes, Answering answering = {});
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    // How many times it has handed its whole text over: in one property, once sent, the requestor
    // has it in its queue; in INCR chunks, the requestor has deleted the closing zero-length chunk,
    // so that the owner is done.
    int handedOver() const { return handedOver_; }
    // INCR chunks sent so far, the closing ones included.
    int chunksSent() const { return chunksSent_; }

private:
    void serve(const std::stop_token& stop, Atom selection, const std::string& bytes, const Answering& answering);

    Display* display_;
    Window window_;
    std::atomic<int> handedOver_ = 0;
    std::atomic<int> chunksSent_ = 0;
    std::jthread server_;
};

}  // namespace tixing::testing
