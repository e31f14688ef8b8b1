#include "platform/window/ime/key_translator.h"

#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/keysym.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tixing::platform::window {
namespace {

// Keysyms typed one after another, and what each one types: nullopt while it only goes into a
// sequence (or cancels one).
struct Typing {
    const char* name;
    const char* locale;
    std::vector<KeySym> keysyms;
    std::vector<std::optional<std::string>> typed;
};

void PrintTo(const Typing& typing, std::ostream* out) { *out << typing.name; }

class ComposeSequencesTest : public ::testing::TestWithParam<Typing> {};

TEST_P(ComposeSequencesTest, TypesWhatTheLocaleComposes) {
    const Typing& typing = GetParam();
    ComposeSequences compose(typing.locale);
    std::vector<std::optional<std::string>> typed;
    for (KeySym keysym : typing.keysyms) typed.push_back(compose.feed(keysym));
    EXPECT_EQ(typed, typing.typed);
}

constexpr auto nothing = std::nullopt;
// The system's own table for the locale the program falls back to, as on a desktop.
constexpr const char* utf8Locale = "C.UTF-8";

INSTANTIATE_TEST_SUITE_P(
    , ComposeSequencesTest,
    ::testing::Values(
        Typing{"PlainKeysTypeTheirCharacters", utf8Locale, {XK_a, XK_space, 0x1004EFB}, {"a", " ", "任"}},
        Typing{"KeysThatTypeNoCharacter", utf8Locale, {XK_Return, XK_BackSpace, XK_Left, XK_Tab}, {"", "", "", ""}},
        Typing{"ADeadKeyAndALetter", utf8Locale, {XK_dead_acute, XK_e, XK_e}, {nothing, "é", "e"}},
        // Shift held for the capital is no part of the sequence.
        Typing{"ADeadKeyShiftAndALetter", utf8Locale, {XK_dead_acute, XK_Shift_L, XK_E}, {nothing, "", "É"}},
        Typing{"TheComposeKeyAndTwo", utf8Locale, {XK_Multi_key, XK_o, XK_c, XK_a}, {nothing, nothing, "©", "a"}},
        // A key that no sequence goes on with ends it, and is dropped with it; the next types again.
        Typing{"ASequenceBrokenOff", utf8Locale, {XK_dead_acute, XK_Return, XK_a}, {nothing, nothing, "a"}},
        Typing{"ALocaleWithoutATable", "tixing_NOWHERE.UTF-8", {XK_dead_acute, XK_e}, {"", "e"}}),
    [](const ::testing::TestParamInfo<Typing>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tixing::platform::window
