/*
 * Runs an edit buffer through scripted key, paste and mouse steps and compares the text, caret and
 * selection left at the end. A table drives most of it: an EditCase lists Steps, apply() turns a
 * step into one buffer call, and the test replays each case on a new buffer, so the cases share no
 * state. Carets and click positions are byte offsets into UTF-8, while the length bound counts
 * code points. A separate test covers setText, which replaces the content whole.
 */
#include "platform/window/controls/edit_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tixing::platform::window {
namespace {

// One thing the user does to a field: a key, typed or pasted text, a click or a drag to a byte index.
struct Step {
    // A new kind needs a branch in apply() as well: the switch there has no default, so a kind it
    // lacks would leave the buffer as it was.
    enum Kind { type, backspace, del, left, right, home, end, shiftLeft, shiftRight, selectAll, click, drag };
    Kind kind;
    std::string text = {};
    // Read for click and drag alone, in bytes: it may point inside a character or past the end,
    // and the buffer has to bring it back to a place where a caret can stand.
    std::size_t index = 0;
};

Step typed(std::string text) { return {Step::type, std::move(text)}; }
Step clickAt(std::size_t index) { return {Step::click, {}, index}; }
Step dragTo(std::size_t index) { return {Step::drag, {}, index}; }
// These steps and family are copied into editCases while the program starts. Globals of one file
// are built in the order they are defined, so they must stay above the table.
const Step backspace{Step::backspace};
const Step del{Step::del};
const Step left{Step::left};
const Step right{Step::right};
const Step home{Step::home};
const Step end{Step::end};
const Step shiftLeft{Step::shiftLeft};
const Step shiftRight{Step::shiftRight};
const Step selectAll{Step::selectAll};

void apply(EditBuffer& buffer, const Step& step) {
    switch (step.kind) {
    // Text left empty once controls are dropped must not touch the selection: after "abc" and
    // selectAll, typing "\r" leaves "abc" selected with the caret at 3.
    case Step::type: buffer.insert(step.text); break;
    case Step::backspace: buffer.backspace(); break;
    case Step::del: buffer.deleteForward(); break;
    // Without an argument a move gives up the selection and goes to its edge: with "abc" all
    // selected, left puts the caret at 0, and an x typed there makes "xabc".
    case Step::left: buffer.moveLeft(); break;
    case Step::right: buffer.moveRight(); break;
    case Step::home: buffer.moveHome(); break;
    case Step::end: buffer.moveEnd(); break;
    // true keeps the selection's fixed end and moves the caret alone, so two of these in "a任务"
    // take the caret from 7 to 4 to 1 and select "任务".
    case Step::shiftLeft: buffer.moveLeft(true); break;
    case Step::shiftRight: buffer.moveRight(true); break;
    case Step::selectAll: buffer.selectAll(); break;
    case Step::click: buffer.setCaret(step.index); break;
    // The end set by the click stays put: a click at 1 and a drag to 4 select "ell" of "hello",
    // and so do a click at 4 and a drag to 1, with the caret at 1 instead of 4.
    case Step::drag: buffer.extendTo(step.index); break;
    }
}

struct EditCase {
    const char* what;
    std::vector<Step> steps;
    std::string text;
    // Counts bytes: in "任x务" the caret after the x is at 3 + 1 = 4.
    std::size_t caret;
    // Left out, it demands that nothing is selected at the end. A case that sets maxLength has to
    // write it as "" because the fields are filled by position.
    std::string selected = {};
    // Counts code points, so the text may hold more bytes than this: 2043 letters and the five
    // code points of family fill 2048 exactly and take 2043 + 18 = 2061 bytes.
    std::size_t maxLength = EditBuffer::unbounded;
};

const std::string family = "👨\u200D👩\u200D👧";

// Chinese characters are three bytes each in UTF-8, so carets after them move in threes.
const std::vector<EditCase> editCases = {
    {"ASCII typing", {typed("hello")}, "hello", 5},
    {"backspace removes a whole Chinese character", {typed("任务"), backspace}, "任", 3},
    {"backspace removes a four-byte character", {typed("a😀"), backspace}, "a", 1},
    {"backspace at the start does nothing", {typed("ab"), home, backspace}, "ab", 0},
    {"delete in the middle", {typed("abcd"), left, left, del}, "abd", 2},
    {"delete in the middle of Chinese", {typed("任务完成"), home, right, del}, "任完成", 3},
    {"delete at the end does nothing", {typed("ab"), del}, "ab", 2},
    {"home and end", {typed("bc"), home, typed("a"), end, typed("d")}, "abcd", 4},
    {"left steps over a Chinese character", {typed("任务"), left, typed("x")}, "任x务", 4},
    {"select all then type replaces", {typed("old"), selectAll, typed("新")}, "新", 3},
    {"select all then backspace empties", {typed("任务"), selectAll, backspace}, "", 0},
    {"select all then delete empties", {typed("abc"), selectAll, del}, "", 0},
    {"left collapses a selection to its start", {typed("abc"), selectAll, left, typed("x")}, "xabc", 1},
    {"right collapses a selection to its end", {typed("abc"), home, shiftRight, right}, "abc", 1},
    {"shift extends a selection", {typed("a任务"), shiftLeft, shiftLeft}, "a任务", 1, "任务"},
    {"typing over a shift selection", {typed("abc"), shiftLeft, shiftLeft, typed("X")}, "aX", 2},
    {"drag selects from the click", {typed("hello"), clickAt(1), dragTo(4)}, "hello", 4, "ell"},
    {"drag backwards", {typed("hello"), clickAt(4), dragTo(1)}, "hello", 1, "ell"},
    {"click inside a character lands before it", {typed("任务"), clickAt(4), typed("x")}, "任x务", 4},
    {"click beyond the end lands at the end", {typed("ab"), clickAt(99)}, "ab", 2},
    {"pasted newlines vanish", {typed("a\nb\r\nc\n")}, "abc", 3},
    {"tabs and control characters vanish", {typed("\tx\x01y\x7Fz\u0085\x1B")}, "xyz", 3},
    {"invalid UTF-8 bytes vanish, valid text around them stays",
     // a stray 0xFF, a 任 cut short, an overlong '/', a UTF-16 surrogate, a code point past U+10FFFF
     {typed("a\xFF"
            "b\xE4\xBB"
            "c\xC0\xAF"
            "d\xED\xA0\x80"
            "e\xF4\x90\x80\x80"
            "f")},
     "abcdef",
     6},
    {"text is never trimmed", {typed("  两端 空格  ")}, "  两端 空格  ", 17},
    {"a key that types only a control character keeps the selection",
     {typed("abc"), selectAll, typed("\r")},
     "abc",
     3,
     "abc"},
    {"paste goes in at the caret", {typed("任务"), home, typed("新\t")}, "新任务", 3},
    // A bounded field counts characters, not bytes, and only those it keeps.
    {"typing stops at the bound", {typed("abc"), typed("d")}, "abc", 3, "", 3},
    {"Chinese counts one a character", {typed("任务完成")}, "任务", 6, "", 2},
    {"a paste is cut to the room left", {typed("ab"), home, typed("12345")}, "123ab", 3, "", 5},
    {"typing over a selection may use its room", {typed("abc"), selectAll, typed("wxyz")}, "wxy", 3, "", 3},
    {"dropped controls and bytes take no room",
     {typed("a\n\xFF"
            "b\tc")},
     "abc",
     3,
     "",
     3},
    {"a huge paste is cut to the bound", {typed(std::string(1 << 20, 'x'))}, std::string(2048, 'x'), 2048, "", 2048},
    // What the reader sees as one character is stepped over, deleted and cut as one: an emoji with
    // its skin tone (two code points, 8 bytes), a family joined by zero-width joiners (five, 18
    // bytes), e with a combining acute (two, 3 bytes).
    {"backspace removes an emoji with its skin tone", {typed("a👍🏽"), backspace}, "a", 1},
    {"backspace removes a letter with its accent", {typed("xe\u0301"), backspace}, "x", 1},
    {"backspace removes a whole family", {typed("a" + family), backspace}, "a", 1},
    {"delete removes an emoji with its skin tone", {typed("👍🏽b"), home, del}, "b", 0},
    {"delete removes a letter with its accent", {typed("e\u0301b"), home, del}, "b", 0},
    {"left steps over an emoji with its skin tone", {typed("a👍🏽"), left, typed("x")}, "ax👍🏽", 2},
    {"left steps over a family", {typed(family), left}, family, 0},
    {"right steps over a letter with its accent", {typed("e\u0301z"), home, right, typed("x")}, "e\u0301xz", 4},
    {"shift and left select whole clusters",
     {typed("a👍🏽e\u0301"), shiftLeft, shiftLeft},
     "a👍🏽e\u0301",
     1,
     "👍🏽e\u0301"},
    {"shift and right select a whole emoji", {typed("👍🏽x"), home, shiftRight}, "👍🏽x", 8, "👍🏽"},
    {"a click inside a cluster lands before it", {typed("a👍🏽"), clickAt(6), typed("x")}, "ax👍🏽", 2},
    {"a drag inside a cluster stops before it", {typed("ae\u0301"), clickAt(0), dragTo(2)}, "ae\u0301", 1, "a"},
    {"a letter typed before a lone accent takes it, and the caret goes after both",
     {typed("\u0301"), home, typed("e")},
     "e\u0301",
     3},
    {"a deletion that joins jamo into a syllable leaves the caret before it",
     {typed("\u1100x\u1161"), left, backspace},
     "\u1100\u1161",
     0},
    // The bound counts code points, and stops before a cluster that would cross it.
    {"a family at the bound is left out whole",
     {typed(std::string(2046, 'a') + family)},
     std::string(2046, 'a'),
     2046,
     "",
     2048},
    {"a family that fits goes in whole",
     {typed(std::string(2043, 'a') + family)},
     std::string(2043, 'a') + family,
     2061,
     "",
     2048},
    {"a skin tone past the bound leaves its emoji out", {typed("a👍🏽")}, "a", 1, "", 2},
    {"an accent past the bound leaves its letter out", {typed("ab"), home, typed("e\u0301")}, "ab", 0, "", 3},
};

TEST(EditBuffer, keySequencesLeaveTextAndCaret) {
    for (const EditCase& editCase : editCases) {
        // All cases run inside one test, so the trace is what tells which of them failed.
        SCOPED_TRACE(editCase.what);
        EditBuffer buffer(editCase.maxLength);
        for (const Step& step : editCase.steps) apply(buffer, step);
        EXPECT_EQ(buffer.text(), editCase.text);
        EXPECT_EQ(buffer.caret(), editCase.caret);
        EXPECT_EQ(buffer.selectedText(), editCase.selected);
    }
}

TEST(EditBuffer, setTextSanitisesCutsToTheBoundAndPutsTheCaretAtTheEnd) {
    EditBuffer buffer;
    buffer.insert("old");
    // The old text is selected whole so that setText has a selection to drop.
    buffer.selectAll();
    buffer.setText(" 09:05:07\n ");
    EXPECT_EQ(buffer.text(), " 09:05:07 ");
    EXPECT_EQ(buffer.caret(), buffer.text().size());
    EXPECT_FALSE(buffer.hasSelection());

    EditBuffer bounded(5);
    bounded.setText("\t12:00:00");
    // The tab is dropped without using up room, so the five characters kept are "12:00" and not
    // "12:0".
    EXPECT_EQ(bounded.text(), "12:00");
}

}  // namespace
}  // namespace tixing::platform::window
