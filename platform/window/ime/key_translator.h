#pragma once

#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-compose.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/window/x11/events.h"

namespace tixing::platform::window {

// The locale's Compose sequences (dead keys among them) over a stream of keysyms, through
// libxkbcommon's reading of the same Compose files Xlib uses: ~/.XCompose, $XCOMPOSEFILE, the locale's.
class ComposeSequences {
public:
    explicit ComposeSequences(const char* locale);  // a locale without a table composes nothing

    // The text a keysym types: nullopt while a sequence is under way or when it was cancelled, the
    // sequence's result once it is complete, else the keysym's own character (empty for one that
    // types no character, such as an arrow or a control character).
    std::optional<std::string> feed(KeySym keysym);

private:
    struct Release {
        void operator()(xkb_context* context) const noexcept { xkb_context_unref(context); }
        void operator()(xkb_compose_table* table) const noexcept { xkb_compose_table_unref(table); }
        void operator()(xkb_compose_state* state) const noexcept { xkb_compose_state_unref(state); }
    };
    std::unique_ptr<xkb_context, Release> context_;
    std::unique_ptr<xkb_compose_table, Release> table_;
    std::unique_ptr<xkb_compose_state, Release> state_;
};

// A key turned into what it types, on the window's own thread, asking no one: the keysym from Xlib's
// copy of the keyboard map (Shift, Caps Lock, Num Lock and the group applied), then the Compose
// sequences. Keys the input-method server hands back come through here too.
class KeyTranslator {
public:
    explicit KeyTranslator(Display* display);

    // nullopt while the key only advances (or cancels) a Compose sequence.
    std::optional<KeyEvent> press(unsigned keycode, unsigned state, Time time);

private:
    Display* display_;
    ComposeSequences compose_;
};

}  // namespace tixing::platform::window
