#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace tixing::platform::window {

// The text of a one-line field with its caret and selection, without any drawing. Positions are byte
// indices into the UTF-8 text and always sit on a character (code point) boundary, so no edit can
// leave invalid UTF-8 behind. The selection runs between the anchor and the caret; it is empty when
// the two meet.
class EditBuffer {
public:
    static constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

    // A field that holds at most maxLength characters (code points).
    explicit EditBuffer(std::size_t maxLength = unbounded) : maxLength_(maxLength) {}

    // Keeps what one line can hold: drops invalid UTF-8 bytes and every control character (C0, DEL,
    // C1), so pasted newlines and tabs vanish instead of splitting or widening the line, and stops
    // after maxLength characters. Everything else, spaces at either end included, is kept as it was.
    static std::string sanitise(std::string_view raw, std::size_t maxLength = unbounded);

    const std::string& text() const { return text_; }
    // Replaces the whole text (sanitised, cut to the bound) and puts the caret at its end.
    void setText(std::string_view utf8);

    std::size_t caret() const { return caret_; }
    bool hasSelection() const { return anchor_ != caret_; }
    std::size_t selectionStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
    std::size_t selectionEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
    std::string selectedText() const;

    // Typing and pasting: the sanitised text replaces the selection, or goes in at the caret, cut
    // to what the bound leaves room for. Text that sanitises to nothing, or that finds no room,
    // changes nothing.
    void insert(std::string_view utf8);
    // Whether inserting paste now would take more than the bound leaves room for: whatever followed
    // it would be cut off.
    bool overflowsWith(std::string_view paste) const;
    // Deletes the selection if there is one, else the character before (backspace) or after
    // (deleteForward) the caret. Return false when there was nothing to delete.
    bool backspace();
    bool deleteForward();
    bool deleteSelection();

    // With extend, the anchor stays and the selection grows or shrinks (Shift held). Without it, a
    // selection collapses to its left or right end rather than moving one character further.
    void moveLeft(bool extend = false);
    void moveRight(bool extend = false);
    void moveHome(bool extend = false);
    void moveEnd(bool extend = false);
    void selectAll();

    // A click: the caret goes to the boundary at or before byteIndex and the selection collapses.
    void setCaret(std::size_t byteIndex);
    // A drag with the button held: the anchor stays where the press put it.
    void extendTo(std::size_t byteIndex);

private:
    // How many characters an insertion may add: typing over the selection may use its room too.
    std::size_t room() const;
    std::size_t boundaryAtOrBefore(std::size_t byteIndex) const;
    std::size_t previousBoundary(std::size_t byteIndex) const;
    std::size_t nextBoundary(std::size_t byteIndex) const;
    void placeCaret(std::size_t byteIndex, bool extend);

    std::size_t maxLength_;
    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

}  // namespace tixing::platform::window
