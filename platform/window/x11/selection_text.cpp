#include "platform/window/x11/selection_text.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/utf8.h"

namespace tixing::platform::window {
namespace {

std::string utf8FromLatin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Every Latin-1 byte is the code point of the same number.
    for (const char byte : bytes) utf8::append(text, static_cast<unsigned char>(byte));
    return text;
}

// Compound text switches between character sets (GB2312, JIS, KS C, the ISO 8859 parts) with escape
// sequences; Xlib's converters know them all, whatever the locale.
std::optional<std::string> utf8FromCompoundText(XConnection& connection, std::string_view bytes) {
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    property.encoding = connection.atom("COMPOUND_TEXT");
    property.format = 8;
    property.nitems = bytes.size();
    char** list = nullptr;
    int count = 0;
    // A positive result counts the characters Xlib put its default string in for: the rest is good.
    if (Xutf8TextPropertyToTextList(connection.display(), &property, &list, &count) < 0 || !list) return std::nullopt;
    std::string text;
    // NUL separates the elements of a list, and a paste takes them as one text.
    for (int i = 0; i < count; ++i) text += list[i];
    XFreeStringList(list);
    return text;
}

}  // namespace

std::optional<std::string> latin1From(std::string_view utf8) {
    std::string latin1;
    while (!utf8.empty()) {
        const auto character = utf8::first(utf8);
        if (!character || character->value > 0xFF) return std::nullopt;
        latin1 += static_cast<char>(character->value);
        utf8.remove_prefix(character->length);
    }
    return latin1;
}

std::optional<std::string> utf8FromReply(XConnection& connection, Atom type, std::string_view bytes) {
    if (type == XA_STRING) return utf8FromLatin1(bytes);
    if (type == connection.atom("COMPOUND_TEXT")) {
        if (bytes.empty()) return std::string();
        return utf8FromCompoundText(connection, bytes);
    }
    return std::string(bytes);
}

std::size_t largestProperty(Display* display) {
    long words = XExtendedMaxRequestSize(display);
    if (words == 0) words = XMaxRequestSize(display);
    return static_cast<std::size_t>(words) * 4 - 64;
}

}  // namespace tixing::platform::window
