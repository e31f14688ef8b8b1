#include "platform/window/menu_row_texts.h"

#include <algorithm>
#include <climits>

#include "platform/utf8.h"

namespace tixing::platform::window {
namespace {

// How far past a row's width a text is read, so that what a row shows of a longer one is cut with
// "…" exactly as the whole text would be: the width told from characters on their own comes
// within a few pixels of the width laid out.
constexpr int cutMarginEms = 4;

}  // namespace

MenuRowTexts::MenuRowTexts(Font font, int maxEms, int padding)
    : font_(std::move(font)), maxEms_(maxEms), padding_(padding) {}

void MenuRowTexts::begin(PangoContext* context) {
    context_ = context;
    const double em = emWidth(context, font_);
    emUnits_ = static_cast<int>(em * PANGO_SCALE);
    maxWidth_ = maxEms_ > 0 ? std::max(0, static_cast<int>(maxEms_ * em) - padding_) : -1;
}

MenuRowTexts::Shown MenuRowTexts::shown(std::string_view text) {
    const long long enough =
        maxWidth_ < 0 ? LLONG_MAX : static_cast<long long>(maxWidth_) * PANGO_SCALE + cutMarginEms * emUnits_;
    long long units = 0;
    std::size_t at = 0;
    while (at < text.size() && units <= enough) {
        // A byte that is no character is shown as one, about an em wide.
        const auto character = utf8::first(text.substr(at));
        units += character ? advanceOf(character->value) : emUnits_;
        at += character ? character->length : 1;
    }
    return {at, static_cast<int>(PANGO_PIXELS_CEIL(std::min<long long>(units, INT_MAX / 2)))};
}

int MenuRowTexts::advanceOf(char32_t character) {
    // Marks and joiners add next to nothing to the width of the character they go with.
    if (g_unichar_ismark(character) || g_unichar_iszerowidth(character)) return 0;
    // Wide characters, the ideographs above all, are as wide as one another in the faces that show
    // them: one stands for all, so that the thousands a long menu may hold are not each measured.
    if (g_unichar_iswide(character)) character = U'中';
    auto [known, added] = advances_.try_emplace(character, 0);
    if (added) {
        std::string alone;
        utf8::append(alone, character);
        known->second = TextLine(context_, font_, alone).preciseWidth();
    }
    return known->second;
}

void MenuRowTexts::keepOnly(const std::unordered_set<std::string_view>& shownTexts) {
    std::erase_if(lines_, [&](const auto& line) { return !shownTexts.contains(line.first); });
}

const TextLine& MenuRowTexts::line(std::string_view shownText) {
    std::unique_ptr<TextLine>& line = lines_[std::string(shownText)];
    if (!line) line = std::make_unique<TextLine>(context_, font_, shownText, maxWidth_);
    return *line;
}

const TextLine* MenuRowTexts::laidOut(std::string_view shownText) const {
    auto known = lines_.find(std::string(shownText));
    return known == lines_.end() ? nullptr : known->second.get();
}

}  // namespace tixing::platform::window
