#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

// One request of ours for a selection's text, from the first question to the owner until the owner
// is done with us. It asks for UTF8_STRING, then COMPOUND_TEXT, then STRING, and reads the answer
// from one property or, for a large one, in INCR chunks as ICCCM describes: each chunk read and
// deleted as it comes, until the zero-length one. Reading stops as soon as the requestor holds all
// it can keep, and the remaining chunks are then deleted unread, so that the owner finishes and is
// never left waiting. An owner that sends no chunk for a while is given up on.
class IncomingText {
public:
    using Clock = std::chrono::steady_clock;
    // Whether the text read so far gives the requestor all it can keep of the paste.
    using HoldsEnough = std::function<bool(std::string_view utf8)>;

    // How long an owner in the middle of a transfer may take over its next chunk. Xt waits five
    // seconds for any answer; one chunk of a text takes a local owner milliseconds.
    static constexpr std::chrono::seconds chunkLimit{2};

    IncomingText(XConnection& connection, ::Window window, Atom selection, Atom property, Time time,
                 HoldsEnough holdsEnough);

    // Asks the owner for the next target that has not been refused yet.
    void ask();
    // The owner's SelectionNotify for this selection.
    void answered(const XSelectionEvent& notify);
    // A PropertyNotify on this window.
    void propertyChanged(const XPropertyEvent& event);
    void timedOut();

    // The text, once: as soon as it is whole, or as soon as it holds enough.
    std::optional<std::string> takeText();
    // Nothing more will come of this request, and the owner is done with us.
    bool finished() const { return stage_ == Stage::done; }
    // Whether the owner is writing chunks into our property, which no other request may use meanwhile.
    bool transferring() const { return stage_ == Stage::reading || stage_ == Stage::draining; }
    std::optional<Clock::time_point> deadline() const;

private:
    enum class Stage { asking, reading, draining, done };

    void readChunk();
    void drainChunk();

    XConnection& connection_;
    ::Window window_;
    Atom selection_;
    Atom property_;
    Time time_;
    HoldsEnough holdsEnough_;
    int targetIndex_ = 0;
    Stage stage_ = Stage::asking;
    Atom chunkType_ = None;
    std::string received_;  // the chunks so far, as the owner encoded them
    // The text is checked against holdsEnough only each time it has doubled, so that a transfer in
    // many small chunks costs time in proportion to its length, not to its square.
    std::size_t checkAt_ = 0;
    std::optional<std::string> text_;
    Clock::time_point due_{};
};

}  // namespace tixing::platform::window
