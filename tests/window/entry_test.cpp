#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/controls/canvas.h"
#include "platform/window/controls/entry.h"
#include "platform/window/x11/x_handles.h"
#include "tests/support/selection_owner.h"
#include "tests/support/x_probe.h"
#include "tests/window/window_on_thread.h"

namespace tixing::testing {
namespace {

using namespace platform::window;

Bool hasType(Display*, XEvent* event, XPointer type) { return event->type == *reinterpret_cast<int*>(type); }

// Waits on a test connection's queue for the next event of one type, up to the deadline.
bool waitForEvent(Display* display, int type, XEvent& event, std::chrono::milliseconds deadline = 2s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        if (XCheckIfEvent(display, &event, hasType, reinterpret_cast<XPointer>(&type))) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

// A second program on the same X server that asks for selections, with a window of its own for the answers.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {
        if (!display_) throw std::runtime_error("no X display");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    }
    ~OtherClient() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }
    std::string atomName(Atom atom) {
        XOwned<char> name(XGetAtomName(display_, atom));
        return name ? name.get() : "";
    }

    struct Reply {
        std::string type;
        std::string bytes;        // format 8
        std::vector<Atom> atoms;  // format 32
    };

    // Asks the selection's owner for a target, as a paste in another program does.
    std::optional<Reply> fetch(const char* selection, const char* target) {
        Atom property = atom("FETCHED");
        XConvertSelection(display_, atom(selection), atom(target), property, window_, CurrentTime);
        XFlush(display_);
        XEvent event;
        if (!waitForEvent(display_, SelectionNotify, event) || event.xselection.property == None) return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window_, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &remaining, &data);
        XOwned<unsigned char> owned(data);
        Reply reply{atomName(type), {}, {}};
        if (format == 8) reply.bytes.assign(reinterpret_cast<char*>(data), count);
        if (format == 32)
            reply.atoms.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        return reply;
    }

private:
    Display* display_;
    ::Window window_;
};

// A panel-like window with two entries, the way the input panel lays out its fields.
class EntryTest : public ::testing::Test {
protected:
    static constexpr Point windowAt{600, 400};
    static constexpr Rect firstRect{10, 10, 140, 20};
    static constexpr Rect secondRect{10, 40, 140, 20};

    EntryTest()
        : window([this](Root& root) {
              root.setBorderless(true);
              root.setFixedGeometry({windowAt.x, windowAt.y, 200, 100});
              root.add<Canvas>(Rect{1, 1, 198, 98}, Color::named("#111111"));
              first = &root.add<Entry>(firstRect, Font{"微软雅黑", 10});
              second = &root.add<Entry>(secondRect, Font{"微软雅黑", 10});
              root.onLeftPress([this](const PointerEvent&) { ++leftPresses; });
          }) {}

    void SetUp() override {
        ASSERT_TRUE(probe.waitFor("window.xWindow() on screen", [&] { return probe.viewable(window.xWindow()); }));
    }

    // A click near the right end of a field, where the caret lands after its text. The window
    // manager holds a click to a window back until it has focused it, while keys go straight on, so
    // this waits for the click to have reached the entry and the window to have the keyboard.
    void focus(const Rect& field) {
        int pressesBefore = leftPresses;
        probe.click(1, windowAt.x + field.x + field.width - 5, windowAt.y + field.y + field.height / 2);
        ASSERT_TRUE(waitUntil([&] { return leftPresses > pressesBefore; }));
        ASSERT_TRUE(waitUntil([&] {
            ::Window focused = None;
            int revert = 0;
            XGetInputFocus(probe.display(), &focused, &revert);
            return focused == window.xWindow();
        }));
    }

    std::string textOf(Entry* entry) {
        std::string text;
        window.dispatcher().call([&] { text = entry->text(); });
        return text;
    }
    void setText(Entry* entry, std::string text) {
        window.dispatcher().call([&] { entry->setText(text); });
    }
    bool becomes(Entry* entry, const std::string& expected) {
        return waitUntil([&] { return textOf(entry) == expected; });
    }

    Entry* first = nullptr;
    Entry* second = nullptr;
    std::atomic<int> leftPresses = 0;  // the window's own binding sees each press after the entry has
    WindowOnThread window;
    XProbe probe;
};

TEST_F(EntryTest, TypesAsciiAndChineseAndDeletesWholeCharacters) {
    focus(firstRect);
    probe.type("Hi 任务");
    ASSERT_TRUE(becomes(first, "Hi 任务")) << textOf(first);
    saveScreenshot("entry_typed");
    probe.key("BackSpace");
    EXPECT_TRUE(becomes(first, "Hi 任")) << textOf(first);
    probe.key("Home");
    probe.key("Delete");
    EXPECT_TRUE(becomes(first, "i 任")) << textOf(first);
    EXPECT_EQ(textOf(second), "");
}

// The window reads XMODIFIERS when it opens its input method, after its first paint. A server named
// there that is not running leaves the window waiting for it to register, and translating keys itself
// meanwhile, as it must when the user's input method has died. The name is given back only once the
// window has gone, which the base outlives.
struct AbsentInputMethod {
    AbsentInputMethod() { setenv("XMODIFIERS", "@im=tixing-absent", 1); }
    ~AbsentInputMethod() { unsetenv("XMODIFIERS"); }
    AbsentInputMethod(const AbsentInputMethod&) = delete;
    AbsentInputMethod& operator=(const AbsentInputMethod&) = delete;
};

class EntryWithoutInputMethodTest : private AbsentInputMethod, public EntryTest {};

TEST_F(EntryWithoutInputMethodTest, TypesLatinAndChineseAndTakesShortcuts) {
    focus(firstRect);
    probe.type("Hi é 任务");
    ASSERT_TRUE(becomes(first, "Hi é 任务")) << textOf(first);
    probe.key("a", "Control_L");
    probe.type("x");
    EXPECT_TRUE(becomes(first, "x")) << textOf(first);
}

TEST_F(EntryTest, TextLongerThanTheFieldKeepsTyping) {
    // Wider than the field by far: the entry scrolls instead of losing keys or text.
    const std::string longText = "提醒 a reminder text that is much wider than its field";
    focus(firstRect);
    probe.type(longText);
    ASSERT_TRUE(becomes(first, longText)) << textOf(first);
    saveScreenshot("entry_scrolled");
    probe.key("Home");
    probe.type("前");
    EXPECT_TRUE(becomes(first, "前" + longText)) << textOf(first);
}

TEST_F(EntryTest, CopyCutAndPasteRoundTripThroughTheClipboard) {
    setText(first, " 复制 copy ");
    focus(firstRect);
    probe.key("a", "Control_L");
    probe.key("c", "Control_L");
    OtherClient other;
    ASSERT_TRUE(waitUntil([&] {
        auto reply = other.fetch("CLIPBOARD", "UTF8_STRING");
        return reply && reply->bytes == " 复制 copy ";
    }));
    auto targets = other.fetch("CLIPBOARD", "TARGETS");
    ASSERT_TRUE(targets);
    for (const char* target : {"TARGETS", "UTF8_STRING", "STRING", "TEXT"}) {
        EXPECT_NE(std::find(targets->atoms.begin(), targets->atoms.end(), other.atom(target)), targets->atoms.end())
            << target;
    }
    EXPECT_FALSE(other.fetch("CLIPBOARD", "image/png")) << "a target we cannot give is refused";

    focus(secondRect);
    probe.key("v", "Control_L");
    ASSERT_TRUE(becomes(second, " 复制 copy ")) << textOf(second);

    probe.key("a", "Control_L");
    probe.key("x", "Control_L");
    ASSERT_TRUE(becomes(second, ""));
    focus(firstRect);
    probe.key("End");
    probe.key("v", "Control_L");
    EXPECT_TRUE(becomes(first, " 复制 copy  复制 copy ")) << textOf(first);
}

TEST_F(EntryTest, MiddleButtonPastesAnotherProgramsPrimaryAtTheClick) {
    // 提醒 in GB2312, the set compound text designates with ESC $ ) A.
    const std::string compoundReminder = "\x1b$)A\xcc\xe1\xd0\xd1";
    struct Case {
        const char* what;
        std::string offered;
        Answering answering;
        std::string expected;
    };
    const Case cases[] = {
        {"an owner that speaks UTF8_STRING", "外部文本", {}, "外部文本ab"},
        {"an owner that speaks only Latin-1 STRING", "caf\xE9", {Answering::latin1Only}, "caféab"},
        {"an owner that speaks only COMPOUND_TEXT", compoundReminder, {Answering::compoundTextOnly}, "提醒ab"},
        // Chunks that end inside a character, which only the whole transfer completes.
        {"INCR chunks of UTF-8", "外部文本 in chunks", {Answering::utf8, 5}, "外部文本 in chunksab"},
        {"INCR chunks of compound text", compoundReminder, {Answering::compoundTextOnly, 3}, "提醒ab"},
    };
    for (const Case& paste : cases) {
        SCOPED_TRACE(paste.what);
        setText(first, "ab");
        SelectionOwner owner("PRIMARY", paste.offered, paste.answering);
        // At the field's left edge, so the text goes in before "ab", where the click was.
        probe.click(2, windowAt.x + firstRect.x + 2, windowAt.y + firstRect.y + 10);
        EXPECT_TRUE(becomes(first, paste.expected)) << textOf(first);
        EXPECT_TRUE(waitUntil([&] { return owner.handedOver() == 1; })) << "the owner is done";
    }
}

TEST_F(EntryTest, AnOwnerThatStallsInMidTransferIsGivenUpOnWhileTheFieldGoesOn) {
    setText(first, "ab");
    auto pasteAtTheLeftEdge = [&] { probe.click(2, windowAt.x + firstRect.x + 2, windowAt.y + firstRect.y + 10); };
    {
        SelectionOwner stalled("PRIMARY", "停滞的文本", {Answering::utf8, 4, 2});
        pasteAtTheLeftEdge();
        ASSERT_TRUE(waitUntil([&] { return stalled.chunksSent() == 2; }));
        focus(firstRect);
        probe.type("c");
        EXPECT_TRUE(becomes(first, "abc")) << "the field takes keys while the owner stalls: " << textOf(first);
    }
    // This paste waits until the stalled transfer is given up on, and nothing of that one goes in.
    SelectionOwner next("PRIMARY", "下一个", {});
    pasteAtTheLeftEdge();
    EXPECT_TRUE(becomes(first, "下一个abc")) << textOf(first);
}

TEST_F(EntryTest, AShiftClickSelectionIsOfferedAsPrimary) {
    struct Case {
        const char* what;
        std::string text;
        int fromX, toX;  // in the field
        std::string stringType, stringBytes;
    };
    const Case cases[] = {
        // STRING promises Latin-1; a text that has none is still handed over, labelled UTF8_STRING.
        {"a Chinese text selected rightwards", "选择 select", 2, 139, "UTF8_STRING", "选择 select"},
        {"a Latin-1 text selected leftwards", "café", 139, 2, "STRING", "caf\xE9"},
    };
    OtherClient other;
    const KeyCode shift = XKeysymToKeycode(probe.display(), XK_Shift_L);
    for (const Case& selection : cases) {
        SCOPED_TRACE(selection.what);
        setText(first, selection.text);
        const int y = windowAt.y + firstRect.y + 10;
        int pressesBefore = leftPresses;
        probe.click(1, windowAt.x + firstRect.x + selection.fromX, y);
        // Until the window manager lets the click through, Shift would reach the window first.
        ASSERT_TRUE(waitUntil([&] { return leftPresses > pressesBefore; }));
        XTestFakeKeyEvent(probe.display(), shift, True, CurrentTime);
        probe.click(1, windowAt.x + firstRect.x + selection.toX, y);
        XTestFakeKeyEvent(probe.display(), shift, False, CurrentTime);
        probe.sync();
        EXPECT_TRUE(waitUntil([&] {
            auto reply = other.fetch("PRIMARY", "UTF8_STRING");
            return reply && reply->bytes == selection.text;
        }));
        auto asString = other.fetch("PRIMARY", "STRING");
        ASSERT_TRUE(asString);
        EXPECT_EQ(asString->type, selection.stringType);
        EXPECT_EQ(asString->bytes, selection.stringBytes);
    }
}

}  // namespace
}  // namespace tixing::testing
