#include "platform/window/x11/incoming_text.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <array>

#include "platform/window/x11/selection_text.h"
#include "platform/window/x11/x_handles.h"

namespace tixing::platform::window {
namespace {

// UTF8_STRING carries every text as it is; owners from before it mostly speak COMPOUND_TEXT, which
// carries Chinese too, and the oldest only Latin-1 STRING.
constexpr std::array<const char*, 3> targets = {"UTF8_STRING", "COMPOUND_TEXT", "STRING"};

struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;
    std::size_t size = 0;  // in bytes, for a look at its size alone
};

// Reads a whole property (deleting it, as the owner waits for) or, with sizeOnly, only its type and
// size, leaving it in place.
std::optional<Property> readProperty(Display* display, ::Window window, Atom atom, bool sizeOnly) {
    Property read;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    int status = XGetWindowProperty(display, window, atom, 0, sizeOnly ? 0 : 0x1FFFFFFF, !sizeOnly, AnyPropertyType,
                                    &read.type, &read.format, &count, &remaining, &raw);
    XOwned<unsigned char> data(raw);
    if (status != Success) return std::nullopt;
    const std::size_t unit = read.format == 32 ? sizeof(long) : static_cast<std::size_t>(read.format / 8);
    if (sizeOnly) {
        read.size = remaining;
    } else if (data) {
        read.bytes.assign(reinterpret_cast<const char*>(data.get()), count * unit);
        read.size = read.bytes.size();
    }
    return read;
}

}  // namespace

IncomingText::IncomingText(XConnection& connection, ::Window window, Atom selection, Atom property, Time time,
                           HoldsEnough holdsEnough)
    : connection_(connection),
      window_(window),
      selection_(selection),
      property_(property),
      time_(time),
      holdsEnough_(std::move(holdsEnough)) {}

void IncomingText::ask() {
    XConvertSelection(connection_.display(), selection_, connection_.atom(targets[targetIndex_]), property_, window_,
                      time_);
    XFlush(connection_.display());
}

void IncomingText::answered(const XSelectionEvent& notify) {
    if (stage_ != Stage::asking || notify.target != connection_.atom(targets[targetIndex_])) return;
    if (notify.property == None) {
        if (++targetIndex_ < static_cast<int>(targets.size())) {
            ask();
        } else {
            stage_ = Stage::done;
        }
        return;
    }
    // The answer is taken from where it is, whichever property the owner chose.
    std::optional<Property> answer = readProperty(connection_.display(), window_, notify.property, false);
    if (!answer) {
        stage_ = Stage::done;
        return;
    }
    if (answer->type == connection_.atom("INCR")) {
        // Reading deleted the property, which tells the owner to send the first chunk; every
        // chunk comes in the same property.
        property_ = notify.property;
        stage_ = Stage::reading;
        due_ = Clock::now() + chunkLimit;
        return;
    }
    std::optional<std::string> text;
    if (answer->format == 8) text = utf8FromReply(connection_, answer->type, answer->bytes);
    stage_ = Stage::done;
    if (text) text_ = std::move(*text);
}

void IncomingText::propertyChanged(const XPropertyEvent& event) {
    if (!transferring() || event.atom != property_ || event.state != PropertyNewValue) return;
    due_ = Clock::now() + chunkLimit;
    if (stage_ == Stage::reading) {
        readChunk();
    } else {
        drainChunk();
    }
}

void IncomingText::readChunk() {
    std::optional<Property> chunk = readProperty(connection_.display(), window_, property_, false);
    if (!chunk || (chunk->size > 0 && chunk->format != 8)) {
        // Nothing we can read: this chunk and the rest are deleted unread, so that the owner still ends.
        if (!chunk) XDeleteProperty(connection_.display(), window_, property_);
        XFlush(connection_.display());
        stage_ = Stage::draining;
        return;
    }
    if (chunk->size == 0) {
        std::optional<std::string> text = utf8FromReply(connection_, chunkType_, received_);
        stage_ = Stage::done;
        if (text) text_ = std::move(*text);
        return;
    }
    if (chunkType_ == None) chunkType_ = chunk->type;
    // No more than one answer in one property could hold, whatever the field would keep of it.
    const std::size_t room = largestProperty(connection_.display()) - received_.size();
    received_.append(chunk->bytes, 0, std::min(room, chunk->bytes.size()));
    const bool full = chunk->bytes.size() >= room;
    if (!full && (!holdsEnough_ || received_.size() < checkAt_)) return;
    checkAt_ = 2 * received_.size();
    std::optional<std::string> text = utf8FromReply(connection_, chunkType_, received_);
    if (full || (text && holdsEnough_(*text))) {
        // The text is ready: from now on the owner's remaining chunks are only deleted.
        text_ = std::move(text);
        received_ = std::string();
        stage_ = Stage::draining;
    }
}

void IncomingText::drainChunk() {
    std::optional<Property> chunk = readProperty(connection_.display(), window_, property_, true);
    XDeleteProperty(connection_.display(), window_, property_);
    XFlush(connection_.display());
    if (!chunk || chunk->size == 0) stage_ = Stage::done;
}

void IncomingText::timedOut() {
    if (transferring() && Clock::now() >= due_) stage_ = Stage::done;
}

std::optional<std::string> IncomingText::takeText() {
    std::optional<std::string> text = std::move(text_);
    text_.reset();
    return text;
}

std::optional<IncomingText::Clock::time_point> IncomingText::deadline() const {
    if (!transferring()) return std::nullopt;
    return due_;
}

}  // namespace tixing::platform::window
