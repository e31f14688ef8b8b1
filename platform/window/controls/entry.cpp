/*
 * Turns key and pointer events into edits of an EditBuffer and draws the result as one scrolled
 * line of text. Handlers change the buffer first and then call changed(), which lays the text out
 * again if needed, scrolls to the caret, moves the input method's spot and asks for a repaint.
 * Painting and hit-testing share the cached layout and scroll_, so a click lands on the text as
 * drawn. Selections are offered to other programs through the host, and pasted text comes back
 * later through a callback.
 */
#include "platform/window/controls/entry.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

#include "platform/window/controls/press_gesture.h"

namespace tixing::platform::window {
namespace {

// The look of Tk's default entry: a white field sunken by a one-pixel bevel.
const Color fieldColor = Color::named("white");
const Color textColor = Color::named("black");
const Color shadowColor = Color::named("#808080");
const Color lightColor = Color::named("#d9d9d9");
const Color selectionColor = Color::named("#4a90d9");
const Color selectedTextColor = Color::named("white");

constexpr int borderWidth = 1;
constexpr int padding = 2;
constexpr int caretWidth = 1;
// Two presses of button 1 this close in time, and within clickSlop in place, make a double click.
constexpr Time doubleClickMilliseconds = 400;

}  // namespace

Entry::Entry(Rect rect, Font font, std::size_t maxLength) : Control(rect), font_(std::move(font)), buffer_(maxLength) {}

std::string Entry::text() const { return buffer_.text(); }

// Needs an attached host. The buffer puts the caret at the end, so the next paint scrolls a long
// text from 0 to show its end.
void Entry::setText(std::string utf8) {
    buffer_.setText(utf8);
    scroll_ = 0;
    host().repaint();
}

const TextLine& Entry::line() {
    // The text is compared with the copy that was laid out, so no edit has to invalidate the
    // cache. A rebuild destroys the old TextLine: don't keep the returned reference across an edit
    // and another call.
    if (!line_ || lineText_ != buffer_.text()) {
        lineText_ = buffer_.text();
        line_ = std::make_unique<TextLine>(host().pango(), font_, lineText_);
    }
    return *line_;
}

int Entry::textLeft() const { return borderWidth + padding - scroll_; }

std::size_t Entry::indexAtWindowX(int windowX) {
    // With the entry at x 20 and a scroll of 10, textLeft() is 1 + 2 - 10 = -7, so a click at
    // window x 50 falls 50 - 20 + 7 = 37 pixels into the text.
    int x = windowX - rect().x - textLeft();
    return static_cast<std::size_t>(std::max(line().indexAtX(x), 0));
}

void Entry::scrollToCaret(const TextLine& laidOut) {
    // The caret's own width is set aside so that it still shows after the last character. A field
    // 106 wide leaves 106 - 6 - 1 = 99 pixels; a caret at 150 then scrolls the text by 51. At
    // least 1 keeps a tiny field workable.
    int visible = std::max(rect().width - 2 * (borderWidth + padding) - caretWidth, 1);
    int caretX = laidOut.xOfIndex(static_cast<int>(buffer_.caret()));
    if (caretX - scroll_ > visible) scroll_ = caretX - visible;
    if (caretX < scroll_) scroll_ = caretX;
    // Once the text has shrunk, show as much of it as fits instead of empty field on the right.
    scroll_ = std::clamp(scroll_, 0, std::max(laidOut.size().width - visible, 0));
}

void Entry::changed() {
    const TextLine& laidOut = line();
    // Must come before caretX is worked out, since textLeft() depends on the scroll.
    scrollToCaret(laidOut);
    int caretX = rect().x + textLeft() + laidOut.xOfIndex(static_cast<int>(buffer_.caret()));
    int textBottom = rect().y + (rect().height + laidOut.size().height) / 2;
    host().setInputSpot({caretX, textBottom});
    host().repaint();
}

void Entry::paint(cairo_t* cr) {
    const int width = rect().width;
    const int height = rect().height;
    fillRect(cr, {0, 0, width, height}, fieldColor);
    fillRect(cr, {0, 0, width, borderWidth}, shadowColor);
    fillRect(cr, {0, 0, borderWidth, height}, shadowColor);
    fillRect(cr, {0, height - borderWidth, width, borderWidth}, lightColor);
    fillRect(cr, {width - borderWidth, borderWidth, borderWidth, height - borderWidth}, lightColor);

    const TextLine& laidOut = line();
    // Repeated here because setText() resets the scroll without going through changed().
    scrollToCaret(laidOut);
    const Rect inside{borderWidth, borderWidth, width - 2 * borderWidth, height - 2 * borderWidth};
    const Size size = laidOut.size();
    const Point origin{textLeft(), (height - size.height) / 2};
    // Keeps the selection and caret off the border when the line is taller than the field: 30
    // pixels of text in a height of 20 give an origin of -5, but top is 1 and bottom 19.
    const int top = std::max(origin.y, inside.y);
    const int bottom = std::min(origin.y + size.height, inside.y + inside.height);

    cairo_save(cr);
    cairo_rectangle(cr, inside.x, inside.y, inside.width, inside.height);
    cairo_clip(cr);
    laidOut.draw(cr, origin, textColor);
    if (buffer_.hasSelection()) {
        int start = origin.x + laidOut.xOfIndex(static_cast<int>(buffer_.selectionStart()));
        int end = origin.x + laidOut.xOfIndex(static_cast<int>(buffer_.selectionEnd()));
        Rect selected{start, top, end - start, bottom - top};
        // The whole line is drawn a second time, clipped to the selection, so the glyphs stay
        // exactly in place and only their colour changes.
        cairo_save(cr);
        cairo_rectangle(cr, selected.x, selected.y, selected.width, selected.height);
        cairo_clip(cr);
        fillRect(cr, selected, selectionColor);
        laidOut.draw(cr, origin, selectedTextColor);
        cairo_restore(cr);
    }
    if (host().hasFocus(*this)) {
        int caretX = origin.x + laidOut.xOfIndex(static_cast<int>(buffer_.caret()));
        fillRect(cr, {caretX, top, caretWidth, bottom - top}, textColor);
    }
    cairo_restore(cr);
}

void Entry::focusChanged(bool focused) {
    if (focused) {
        changed();
    } else {
        host().repaint();
    }
}

void Entry::pointerPressed(const PointerEvent& event) {
    if (event.button == Button1) {
        host().focus(*this);
        // CurrentTime in lastClick_ means no earlier click counts. Time is unsigned, so the order
        // is checked before subtracting: presses at 1000 and 1400 can pair, 1000 and 1401 cannot.
        bool doubleClick = lastClick_ != CurrentTime && event.time >= lastClick_ &&
                           event.time - lastClick_ <= doubleClickMilliseconds &&
                           std::abs(event.window.x - lastClickAt_.x) <= clickSlop &&
                           std::abs(event.window.y - lastClickAt_.y) <= clickSlop;
        if (doubleClick) {
            buffer_.selectAll();
            offerPrimary(event.time);
            // The selection has just been offered, so the release must not offer it again.
            selecting_ = false;
            // A third press starts afresh rather than counting as another double click.
            lastClick_ = CurrentTime;
        } else {
            std::size_t index = indexAtWindowX(event.window.x);
            if (event.modifiers & ShiftMask) {
                buffer_.extendTo(index);
            } else {
                buffer_.setCaret(index);
            }
            selecting_ = true;
            lastClick_ = event.time;
            lastClickAt_ = event.window;
        }
        changed();
    } else if (event.button == Button2) {
        host().focus(*this);
        // Collapses any selection first, so the pasted text is added at the click instead of
        // replacing what was selected.
        buffer_.setCaret(indexAtWindowX(event.window.x));
        changed();
        paste(Selection::primary, event.time);
    }
}

// A press that moves on drags the window (PressGesture), so a selection is made with the keys,
// Shift and a click, or a double click, never by dragging.
void Entry::pointerCancelled() { selecting_ = false; }

void Entry::pointerReleased(const PointerEvent& event) {
    if (event.button != Button1 || !selecting_) return;
    selecting_ = false;
    // A plain click leaves nothing selected and offers nothing; this serves a Shift click that
    // extended the selection.
    if (buffer_.hasSelection()) offerPrimary(event.time);
}

void Entry::keyPressed(const KeyEvent& event) {
    // Tried before the Control check, so Control with an arrow, Home or End moves just as the bare
    // key does.
    if (moveCaret(event)) {
        if ((event.modifiers & ShiftMask) && buffer_.hasSelection()) offerPrimary(event.time);
        changed();
        return;
    }
    switch (event.keysym) {
    case XK_Return:
    case XK_KP_Enter:
        if (onActivate_) onActivate_();
        return;
    case XK_BackSpace:
        if (buffer_.backspace()) changed();
        return;
    case XK_Delete:
    case XK_KP_Delete:
        if (buffer_.deleteForward()) changed();
        return;
    default: break;
    }
    if (event.modifiers & ControlMask) {
        // Control combinations end here even when unknown, so their text is never inserted.
        controlShortcut(event);
        return;
    }
    // With Alt a key is a command for someone else, never text; Escape and Tab come with control
    // characters, which the buffer drops.
    if ((event.modifiers & Mod1Mask) || event.text.empty()) return;
    buffer_.insert(event.text);
    changed();
}

bool Entry::moveCaret(const KeyEvent& event) {
    bool extend = event.modifiers & ShiftMask;
    switch (event.keysym) {
    case XK_Left:
    case XK_KP_Left: buffer_.moveLeft(extend); return true;
    case XK_Right:
    case XK_KP_Right: buffer_.moveRight(extend); return true;
    case XK_Home:
    case XK_KP_Home: buffer_.moveHome(extend); return true;
    case XK_End:
    case XK_KP_End: buffer_.moveEnd(extend); return true;
    default: return false;
    }
}

void Entry::controlShortcut(const KeyEvent& event) {
    switch (event.keysym) {
    case XK_a:
    // Both cases are listed because Shift or Caps Lock changes the keysym.
    case XK_A:
        buffer_.selectAll();
        offerPrimary(event.time);
        changed();
        break;
    case XK_c:
    case XK_C: copy(event.time); break;
    case XK_x:
    case XK_X:
        // Copies before deleting, while the selected text still exists; with no selection neither
        // step does anything.
        copy(event.time);
        if (buffer_.deleteSelection()) changed();
        break;
    case XK_v:
    case XK_V: paste(Selection::clipboard, event.time); break;
    default: break;
    }
}

void Entry::offerPrimary(Time time) {
    // With nothing selected, PRIMARY is left with whoever owns it.
    if (buffer_.hasSelection()) host().ownSelection(Selection::primary, buffer_.selectedText(), time);
}

void Entry::copy(Time time) {
    if (buffer_.hasSelection()) host().ownSelection(Selection::clipboard, buffer_.selectedText(), time);
}

// Both callbacks use the buffer as it is when they run, so text goes in at the caret or over the
// selection of that moment. In a field of 10 holding 7 characters with none selected, reading may
// stop at the fourth usable character.
void Entry::paste(Selection which, Time time) {
    // The entry lives as long as its window, and the window's selection traffic dies with it.
    host().requestSelection(
        which, time,
        [this](std::string utf8) {
            buffer_.insert(utf8);
            changed();
        },
        [this](std::string_view soFar) { return buffer_.overflowsWith(soFar); });
}

}  // namespace tixing::platform::window
