#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace tixing::platform::window {

// The text of a one-line field with its caret and selection, without any drawing. Positions are byte
// indices into the UTF-8 text. The caret steps, and BackSpace and Delete remove, a whole grapheme
// cluster (see GraphemeBoundaries), so that no edit splits what the reader sees as one character or
// leaves invalid UTF-8 behind; the bound still counts characters (code points), as the speech
// service's limit does. The selection runs between the anchor and the caret; it is empty when the
// two meet.
class EditBuffer {
public:
    static constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

    // A field that holds at most maxLength characters (code points).
    explicit EditBuffer(std::size_t maxLength = unbounded) : maxLength_(maxLength) {}

    // Keeps what one line can hold: drops invalid UTF-8 bytes and every control character (C0, DEL,
    // C1), so pasted newlines and tabs vanish instead of splitting or widening the line, and keeps at
    // most maxLength characters, stopping before a grapheme cluster that would cross the bound
    // rather than inside it. Everything else, spaces at either end included, is kept as it was.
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
    // to what the bound leaves room for, and the caret follows it. Text that sanitises to nothing, or
    // that finds no room, changes nothing.
    void insert(std::string_view utf8);
    // Whether paste, inserted now, would bring more characters than the bound leaves room for: then
    // nothing that follows it could go in, and where the cut falls is already known.
    bool overflowsWith(std::string_view paste) const;
    // Deletes the selection if there is one, else the cluster before (backspace) or after
    // (deleteForward) the caret. Return false when there was nothing to delete.
    bool backspace();
    bool deleteForward();
    bool deleteSelection();

    // With extend, the anchor stays and the selection grows or shrinks (Shift held). Without it, a
    // selection collapses to its left or right end rather than moving one cluster further.
    void moveLeft(bool extend = false);
    void moveRight(bool extend = false);
    void moveHome(bool extend = false);
    void moveEnd(bool extend = false);
    void selectAll();

    // A click: the caret goes to the cluster boundary at or before byteIndex and the selection collapses.
    void setCaret(std::size_t byteIndex);
    // A drag with the button held: the anchor stays where the press put it.
    void extendTo(std::size_t byteIndex);

private:
    // How many characters an insertion may add: typing over the selection may use its room too.
    std::size_t room() const;
    void placeCaret(std::size_t byteIndex, bool extend);
    // Puts the caret, with no selection, at byteIndex after an edit, or at the nearest cluster
    // boundary after (forward) or before it, where the edit joined characters into a cluster: typed
    // Hangul jamo into a syllable, a letter in front of a combining mark.
    void settleCaret(std::size_t byteIndex, bool forward);

    std::size_t maxLength_;
    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

}  // namespace tixing::platform::window
