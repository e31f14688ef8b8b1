/*
 * Lays out and draws single lines of text over one font map shared by the whole process. The map
 * is loaded once, either ahead of time by startLoadingFonts or by the first TextContext; each
 * context then serves to create TextLines, which are measured and drawn. Work on Pango objects
 * after loading takes textLock, which is not recursive, so code that holds it must not call a
 * TextLine method.
 */
#include "platform/window/text/text.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <string_view>

#include "platform/utf8.h"
#include "platform/window/text/font_aliases.h"

namespace tixing::platform::window {
namespace {

// Every window's thread lays out and draws text with the one font map, and Pango's font maps, and
// cairo's glyph caches below them, are not made for several threads at once. Text is rare and
// quick here, so one lock around all of it costs nothing.
std::mutex& textLock() {
    static std::mutex lock;
    return lock;
}

PangoFontMap* loadFontMap() {
    loadFontAliases();  // reads the whole font configuration first: the bulk of the time
    return pango_cairo_font_map_new();
}

// Whichever loader comes first through started fills map, and map is written nowhere else, so it
// can be read once call_once has returned.
struct SharedFontMap {
    std::once_flag started;
    std::shared_future<PangoFontMap*> map;
};

SharedFontMap& sharedFontMap() {
    static SharedFontMap shared;
    return shared;
}

// If startLoadingFonts came first, the lambda is skipped and get waits for its thread; otherwise
// the map is loaded here, on the caller's thread.
PangoFontMap* fontMap() {
    SharedFontMap& shared = sharedFontMap();
    std::call_once(shared.started, [&shared] {
        std::promise<PangoFontMap*> loaded;
        loaded.set_value(loadFontMap());
        shared.map = loaded.get_future().share();
    });
    return shared.map.get();
}

struct FontDescription {
    explicit FontDescription(const Font& font) : description(pango_font_description_new()) {
        pango_font_description_set_family(description, font.family.c_str());
        // Pango counts sizes in units of 1/1024 point, so 10 points become 10240.
        pango_font_description_set_size(description, font.points * PANGO_SCALE);
    }
    ~FontDescription() { pango_font_description_free(description); }
    FontDescription(const FontDescription&) = delete;
    FontDescription& operator=(const FontDescription&) = delete;
    PangoFontDescription* description;
};

void setSource(cairo_t* cr, Color color) {
    cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
}

}  // namespace

void startLoadingFonts() {
    SharedFontMap& shared = sharedFontMap();
    // Returns as soon as the thread is started; the wait falls to the first fontMap call.
    std::call_once(shared.started, [&shared] { shared.map = std::async(std::launch::async, loadFontMap).share(); });
}

TextContext::TextContext(double dpi) {
    // Fetched before taking the lock, so that a wait for loading does not hold up other threads'
    // text.
    PangoFontMap* map = fontMap();
    std::lock_guard lock(textLock());
    context_ = pango_font_map_create_context(map);
    // Han characters share code points between languages; this asks for their Chinese forms.
    pango_context_set_language(context_, pango_language_from_string("zh-cn"));
    pango_cairo_context_set_resolution(context_, dpi);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // Rounds advances to whole pixels, which GlyphCache relies on when it adds up characters'
    // widths.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
}

TextContext::~TextContext() {
    std::lock_guard lock(textLock());
    g_object_unref(context_);
}

TextLine::TextLine(PangoContext* context, const Font& font, std::string_view utf8, int maxWidth) {
    std::lock_guard lock(textLock());
    layout_ = pango_layout_new(context);
    FontDescription description(font);
    pango_layout_set_font_description(layout_, description.description);
    pango_layout_set_single_paragraph_mode(layout_, TRUE);
    // Zero is a real limit; only a negative width means none.
    if (maxWidth >= 0) {
        pango_layout_set_width(layout_, maxWidth * PANGO_SCALE);
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
    }
    // The layout keeps its own copy, so the view need not outlive this call, nor end in a null.
    pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
}

TextLine::~TextLine() {
    std::lock_guard lock(textLock());
    g_object_unref(layout_);
}

Size TextLine::size() const {
    std::lock_guard lock(textLock());
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout_, &width, &height);
    return {width, height};
}

int TextLine::preciseWidth() const {
    std::lock_guard lock(textLock());
    int width = 0;
    pango_layout_get_size(layout_, &width, nullptr);
    return width;
}

int TextLine::xOfIndex(int byteIndex) const {
    std::lock_guard lock(textLock());
    PangoRectangle position;
    pango_layout_index_to_pos(layout_, byteIndex, &position);
    // For right-to-left text Pango gives the right edge as x and a negative width: x 20480 with
    // width -10240 has its left edge at 10240, which is pixel 10.
    return PANGO_PIXELS(std::min(position.x, position.x + position.width));
}

int TextLine::indexAtX(int x) const {
    std::lock_guard lock(textLock());
    int index = 0;
    int trailing = 0;
    // index is the start of the character hit, and trailing how many characters to step past it.
    // In the right half of a three-byte character at byte 3 they are 3 and 1, and the result is 6.
    pango_layout_xy_to_index(layout_, x * PANGO_SCALE, 0, &index, &trailing);
    const std::string_view text = pango_layout_get_text(layout_);
    auto at = static_cast<std::size_t>(index);
    while (trailing-- > 0) at = utf8::nextStart(text, at);
    return static_cast<int>(at);
}

void TextLine::draw(cairo_t* cr, Point topLeft, Color color) const {
    std::lock_guard lock(textLock());
    cairo_save(cr);
    setSource(cr, color);
    cairo_move_to(cr, topLeft.x, topLeft.y);
    // Brings the layout in line with the context's transformation and surface before it is shown.
    pango_cairo_update_layout(cr, layout_);
    pango_cairo_show_layout(cr, layout_);
    cairo_restore(cr);
}

const TextLine& FixedText::line(PangoContext* context) {
    // Only the first call's context counts; later ones get the line already laid out.
    if (!line_) line_ = std::make_unique<TextLine>(context, font_, utf8_);
    return *line_;
}

void drawCentred(cairo_t* cr, Rect rect, const TextLine& line, Color color) {
    Size size = line.size();
    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    // Halving a negative slack keeps the middle of a long text in view and cuts both ends.
    line.draw(cr, {rect.x + (rect.width - size.width) / 2, rect.y + (rect.height - size.height) / 2}, color);
    cairo_restore(cr);
}

void fillRect(cairo_t* cr, Rect rect, Color color) {
    cairo_save(cr);
    setSource(cr, color);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

double emWidth(PangoContext* context, const Font& font) {
    std::lock_guard lock(textLock());
    // There are 72 points to an inch, so 10 points at 96 dpi give about 13.33 pixels.
    return font.points * pango_cairo_context_get_resolution(context) / 72.0;
}

}  // namespace tixing::platform::window
