/*
 * Keeps characters as cropped A8 masks and sets lines from them without laying anything out. learn
 * draws a text whole and again from single-character glyphs, and adds those glyphs to the map only
 * when the two drawings agree; compose looks characters up by font and places them by summed
 * advances. serialise flattens the map to bytes, and parse builds a new cache from such bytes or
 * gives up entirely. Glyphs are immutable behind shared pointers, so composed lines share them
 * with the cache.
 */
#include "platform/window/text/glyph_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/utf8.h"

namespace tixing::platform::window {
namespace {

// Far beyond any glyph of a desktop's text, and small enough that a file of nonsense cannot make
// us allocate much.
constexpr int maxGlyphSide = 1024;
constexpr int maxOffset = 1 << 16;
constexpr std::size_t maxFamilyLength = 256;
constexpr std::size_t maxCharacterLength = 4;  // the longest UTF-8 form

// An A8 image to draw text into, as a mask.
class AlphaCanvas {
public:
    AlphaCanvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height)), cr_(cairo_create(surface_)) {}
    ~AlphaCanvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    AlphaCanvas(const AlphaCanvas&) = delete;
    AlphaCanvas& operator=(const AlphaCanvas&) = delete;

    cairo_t* cr() const { return cr_; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    const unsigned char* row(int y) {
        // Cairo may hold drawing back until a flush, and the bytes are read directly here.
        cairo_surface_flush(surface_);
        return cairo_image_surface_get_data(surface_) + static_cast<std::ptrdiff_t>(y) * stride();
    }
    int stride() const { return cairo_image_surface_get_stride(surface_); }
    bool samePixels(AlphaCanvas& other) {
        if (width() != other.width() || height() != other.height()) return false;
        for (int y = 0; y < height(); ++y) {
            // Only the first width bytes of a row are pixels: a row of 10 takes 12 bytes, and the
            // padding must not decide the result.
            if (std::memcmp(row(y), other.row(y), static_cast<std::size_t>(width())) != 0) return false;
        }
        return true;
    }

private:
    // Declared before cr_, as members are initialised in this order and cr_ is created from it.
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Room around a line for ink beyond its logical extents, as accents and italics have.
int marginFor(Size size) { return std::max(size.height, 8); }

// What Pango draws of a line, in a canvas with a margin all round.
void drawLine(AlphaCanvas& canvas, const TextLine& line, int margin) {
    line.draw(canvas.cr(), {margin, margin}, Color::named("black"));
}

Glyph drawAlone(PangoContext* context, const Font& font, std::string_view character) {
    TextLine line(context, font, character);
    const Size size = line.size();
    const int margin = marginFor(size);
    AlphaCanvas canvas(size.width + 2 * margin, size.height + 2 * margin);
    drawLine(canvas, line, margin);
    // The box starts inside out, so the first inked pixel sets all four sides, and with no ink
    // right stays 0, which marks a blank. right and bottom are exclusive.
    int left = canvas.width(), top = canvas.height(), right = 0, bottom = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        const unsigned char* row = canvas.row(y);
        for (int x = 0; x < canvas.width(); ++x) {
            if (!row[x]) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    Glyph glyph;
    glyph.advance = size.width;
    glyph.lineHeight = size.height;
    if (right <= left) return glyph;  // a blank
    glyph.left = left - margin;
    glyph.top = top - margin;
    glyph.width = right - left;
    glyph.height = bottom - top;
    const auto stride = static_cast<std::size_t>(glyph.stride());
    // Zeroed so that row padding is the same in equal glyphs: operator== and serialise take in the
    // whole vector.
    glyph.alpha.assign(stride * static_cast<std::size_t>(glyph.height), 0);
    for (int y = 0; y < glyph.height; ++y) {
        std::memcpy(glyph.alpha.data() + static_cast<std::size_t>(y) * stride, canvas.row(top + y) + left,
                    static_cast<std::size_t>(glyph.width));
    }
    return glyph;
}

// Little-endian fields, written and read back with every length checked.
class Writer {
public:
    void integer(std::int32_t value) {
        // Unsigned, so that a negative offset is written in two's complement: -2 becomes FE FF FF
        // FF.
        auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<char>((bits >> shift) & 0xff));
    }
    void bytes(std::string_view bytes) {
        integer(static_cast<std::int32_t>(bytes.size()));
        out_.append(bytes);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    // Both limits are allowed values. A value outside them has already been consumed when this
    // fails, so the caller has to give up, not try again.
    std::optional<std::int32_t> integer(std::int32_t low, std::int32_t high) {
        if (in_.size() < 4) return std::nullopt;
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(in_[i])) << (8 * i);
        in_.remove_prefix(4);
        const auto value = static_cast<std::int32_t>(bits);
        if (value < low || value > high) return std::nullopt;
        return value;
    }
    // The view returned points into the input, so parse copies what it keeps.
    std::optional<std::string_view> bytes(std::size_t maxLength) {
        auto length = integer(0, static_cast<std::int32_t>(std::min<std::size_t>(maxLength, INT32_MAX)));
        if (!length || in_.size() < static_cast<std::size_t>(*length)) return std::nullopt;
        std::string_view taken = in_.substr(0, static_cast<std::size_t>(*length));
        in_.remove_prefix(taken.size());
        return taken;
    }
    bool atEnd() const { return in_.empty(); }

private:
    std::string_view in_;
};

}  // namespace

bool GlyphCache::learn(PangoContext* context, const Font& font, std::string_view utf8) {
    if (utf8.empty()) return true;
    const TextLine whole(context, font, utf8);
    const Size size = whole.size();
    const int margin = marginFor(size);
    AlphaCanvas expected(size.width + 2 * margin, size.height + 2 * margin);
    drawLine(expected, whole, margin);

    AlphaCanvas composed(expected.width(), expected.height());
    // A mask holds only alpha, so any opaque colour would do. drawGlyph paints with the context's
    // source, so setting it once serves the whole loop.
    cairo_set_source_rgb(composed.cr(), 0, 0, 0);
    // Held back until the whole line has been compared, so that a failure at any character leaves
    // glyphs_ as it was.
    std::vector<std::pair<Key, std::shared_ptr<const Glyph>>> learnt;
    int x = 0;
    int lineHeight = 0;
    for (std::string_view rest = utf8; !rest.empty();) {
        auto character = utf8::first(rest);
        if (!character) return false;
        const std::string_view bytes = rest.substr(0, character->length);
        rest.remove_prefix(character->length);
        auto glyph = std::make_shared<const Glyph>(drawAlone(context, font, bytes));
        drawGlyph(composed.cr(), *glyph, {margin + x, margin});
        x += glyph->advance;
        lineHeight = std::max(lineHeight, glyph->lineHeight);
        learnt.emplace_back(Key{font.family, font.points, std::string(bytes)}, std::move(glyph));
    }
    // Two characters of 7 pixels each that Pango sets in 13 fail here, at 14. The sizes also catch
    // differences that leave no ink, as in trailing blanks.
    if (x != size.width || lineHeight != size.height || !expected.samePixels(composed)) return false;
    // A character kept before, or repeated in the text, takes the newest drawing; lines composed
    // earlier hold on to theirs through the shared pointer.
    for (auto& [key, glyph] : learnt) glyphs_.insert_or_assign(std::move(key), std::move(glyph));
    return true;
}

std::optional<ComposedLine> GlyphCache::compose(const Font& font, std::string_view utf8) const {
    ComposedLine line;
    for (std::size_t at = 0; at < utf8.size();) {
        auto character = utf8::first(utf8.substr(at));
        if (!character) return std::nullopt;
        auto found = glyphs_.find(Key{font.family, font.points, std::string(utf8.substr(at, character->length))});
        if (found == glyphs_.end()) return std::nullopt;
        // The width so far is this character's start. With advances of 14 and 7 and a first
        // character of three bytes, the two land at x 0 and 14, bytes 0 and 3, and the width ends
        // at 21.
        line.glyphs.push_back({found->second, line.size.width, at});
        line.size.width += found->second->advance;
        line.size.height = std::max(line.size.height, found->second->lineHeight);
        at += character->length;
    }
    line.length = utf8.size();
    return line;
}

std::string GlyphCache::serialise() const {
    Writer out;
    out.integer(static_cast<std::int32_t>(glyphs_.size()));
    // In key order, so equal caches give equal bytes. parse reads the fields in the order they are
    // written here.
    for (const auto& [key, glyph] : glyphs_) {
        const auto& [family, points, character] = key;
        out.bytes(family);
        out.integer(points);
        out.bytes(character);
        for (int field : {glyph->left, glyph->top, glyph->advance, glyph->lineHeight, glyph->width, glyph->height}) {
            out.integer(field);
        }
        out.bytes({reinterpret_cast<const char*>(glyph->alpha.data()), glyph->alpha.size()});
    }
    return out.take();
}

std::optional<GlyphCache> GlyphCache::parse(std::string_view bytes) {
    Reader in(bytes);
    auto count = in.integer(0, 1 << 16);
    if (!count) return std::nullopt;
    GlyphCache cache;
    for (std::int32_t i = 0; i < *count; ++i) {
        auto family = in.bytes(maxFamilyLength);
        auto points = in.integer(1, 1000);
        auto character = in.bytes(maxCharacterLength);
        // A key must be exactly one whole character, since compose looks them up one at a time.
        if (!family || !points || !character || !utf8::first(*character) ||
            utf8::first(*character)->length != character->size()) {
            return std::nullopt;
        }
        Glyph glyph;
        int* fields[] = {&glyph.left, &glyph.top, &glyph.advance, &glyph.lineHeight, &glyph.width, &glyph.height};
        // Matched to fields by index. Offsets may be negative, where ink reaches left of or above
        // the line; the capped sides keep a mask to 1024 * 1024 bytes at most.
        const std::pair<int, int> bounds[] = {{-maxOffset, maxOffset}, {-maxOffset, maxOffset}, {0, maxOffset},
                                              {0, maxOffset},          {0, maxGlyphSide},       {0, maxGlyphSide}};
        for (std::size_t field = 0; field < std::size(fields); ++field) {
            auto value = in.integer(bounds[field].first, bounds[field].second);
            if (!value) return std::nullopt;
            *fields[field] = *value;
        }
        const auto size = static_cast<std::size_t>(glyph.stride()) * static_cast<std::size_t>(glyph.height);
        auto alpha = in.bytes(size);
        // bytes refuses a longer mask and this comparison a shorter one, so the vector fits the
        // width and height.
        if (!alpha || alpha->size() != size) return std::nullopt;
        glyph.alpha.assign(alpha->begin(), alpha->end());
        Key key{std::string(*family), *points, std::string(*character)};
        if (!cache.glyphs_.emplace(std::move(key), std::make_shared<const Glyph>(std::move(glyph))).second) {
            return std::nullopt;  // the same character twice is no file of ours
        }
    }
    if (!in.atEnd()) return std::nullopt;
    return cache;
}

bool operator==(const GlyphCache& a, const GlyphCache& b) {
    // Compares the glyphs themselves, since separate caches can hold equal glyphs behind different
    // pointers.
    return std::equal(a.glyphs_.begin(), a.glyphs_.end(), b.glyphs_.begin(), b.glyphs_.end(),
                      [](const auto& x, const auto& y) { return x.first == y.first && *x.second == *y.second; });
}

}  // namespace tixing::platform::window
