#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tixing::platform::utf8 {
namespace {

// GLib's own reading and writing are trusted; what is checked is what this wrapper adds to them.
TEST(Utf8, ReadsANulLikeAnyCharacterAndWritesOnlyWhatCanBeReadBack) {
    const std::string nul("\0x", 2);
    const auto read = first(nul);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, U'\0');
    EXPECT_EQ(read->length, 1u);
    EXPECT_FALSE(first("\xE4\xBB")) << "a character cut short";
    EXPECT_FALSE(first(""));

    std::string written;
    for (char32_t codePoint : {U'\0', U'a', U'\u00E9', U'\u4EFB', U'\U0001F600'}) append(written, codePoint);
    EXPECT_EQ(written, std::string("\0a\u00E9\u4EFB\U0001F600", 11));
    std::string nothing;
    for (char32_t notACharacter : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}})
        append(nothing, notACharacter);
    EXPECT_EQ(nothing, "");
}

}  // namespace
}  // namespace tixing::platform::utf8
