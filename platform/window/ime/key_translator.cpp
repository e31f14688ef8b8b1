#include "platform/window/ime/key_translator.h"

#include <X11/XKBlib.h>

#include <clocale>

namespace tixing::platform::window {
namespace {

std::string characterOf(KeySym keysym) {
    const std::uint32_t character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    // Return, Tab, Escape, BackSpace and Delete carry control characters: keys, not text.
    if (character == 0 || character < 0x20 || (character >= 0x7F && character < 0xA0)) return {};
    char utf8[8] = "";
    const int length = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), utf8, sizeof utf8);
    return length > 1 ? std::string(utf8, static_cast<std::size_t>(length - 1)) : std::string();
}

}  // namespace

ComposeSequences::ComposeSequences(const char* locale) : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    if (!context_) return;
    // A locale without a table composes nothing, which is no fault to print.
    xkb_context_set_log_level(context_.get(), XKB_LOG_LEVEL_CRITICAL);
    table_.reset(xkb_compose_table_new_from_locale(context_.get(), locale, XKB_COMPOSE_COMPILE_NO_FLAGS));
    if (table_) state_.reset(xkb_compose_state_new(table_.get(), XKB_COMPOSE_STATE_NO_FLAGS));
}

std::optional<std::string> ComposeSequences::feed(KeySym keysym) {
    if (!state_) return characterOf(keysym);
    // Modifiers are no part of a sequence: Shift may be held for its next keysym.
    if (xkb_compose_state_feed(state_.get(), static_cast<xkb_keysym_t>(keysym)) == XKB_COMPOSE_FEED_IGNORED) {
        return characterOf(keysym);
    }
    switch (xkb_compose_state_get_status(state_.get())) {
    case XKB_COMPOSE_COMPOSING: return std::nullopt;
    case XKB_COMPOSE_CANCELLED:
        // As Xlib's own method does: the key that broke the sequence is dropped with it.
        xkb_compose_state_reset(state_.get());
        return std::nullopt;
    case XKB_COMPOSE_COMPOSED: {
        char utf8[64] = "";
        const int length = xkb_compose_state_get_utf8(state_.get(), utf8, sizeof utf8);
        std::string text = length > 0 ? std::string(utf8, static_cast<std::size_t>(length))
                                      : characterOf(static_cast<KeySym>(xkb_compose_state_get_one_sym(state_.get())));
        xkb_compose_state_reset(state_.get());
        return text;
    }
    case XKB_COMPOSE_NOTHING:
    default: return characterOf(keysym);
    }
}

KeyTranslator::KeyTranslator(Display* display) : display_(display), compose_(std::setlocale(LC_CTYPE, nullptr)) {}

std::optional<KeyEvent> KeyTranslator::press(unsigned keycode, unsigned state, Time time) {
    KeyEvent key;
    key.modifiers = state;
    key.time = time;
    unsigned consumed = 0;
    XkbLookupKeySym(display_, static_cast<KeyCode>(keycode), state, &consumed, &key.keysym);
    std::optional<std::string> text = compose_.feed(key.keysym);
    if (!text) return std::nullopt;
    key.text = std::move(*text);
    return key;
}

}  // namespace tixing::platform::window
