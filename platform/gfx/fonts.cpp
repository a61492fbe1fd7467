// Font lists and substitution through fontconfig; layouts and measures through Pango on one
// process-wide font map.
#include "platform/gfx/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/gfx/text_layout.h"

namespace quorin::gfx {
namespace detail {
namespace {

// Created once and kept for the life of the process: Pango's caches hang off it.
PangoFontMap* SharedFontMap() {
    // A function-local static is built on the first call, even when threads race to it, so nothing
    // is set up before some text is first laid out.
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

}  // namespace

// The listing, substituting and measuring functions below each hold this one lock for their whole
// body. It is not recursive, so code that holds it must not call any of them, or it deadlocks.
std::mutex& FontLock() {
    static std::mutex lock;
    return lock;
}

// Takes no lock itself, and neither do NewLayout and LayoutExtents; MeasureText holds FontLock
// around all three.
ContextPtr NewTextContext() {
    ContextPtr context(pango_font_map_create_context(SharedFontMap()));
    // At 72 dots an inch one point is one unit, so extents come out in points and MeasureText only
    // has to scale them.
    pango_cairo_context_set_resolution(context.get(), 72.0);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinted metrics snap advances to whole pixels, and widths would then no longer grow in
    // proportion to the resolution.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context.get(), options);
    // The context keeps its own copy of the options, so this one is freed here.
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    return context;
}

LayoutPtr NewLayout(PangoContext* context, const TextStyle& style, std::string_view utf8) {
    LayoutPtr layout(pango_layout_new(context));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, style.face.c_str());
    // Pango counts sizes in 1/1024 point; adding 0.5 rounds to the nearest instead of cutting off:
    // 10.3 points give 10547.2, stored as 10547.
    pango_font_description_set_size(font, static_cast<int>(style.size_points * PANGO_SCALE + 0.5));
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    if (style.underline || style.strikeout) {
        PangoAttrList* attributes = pango_attr_list_new();
        // The list takes ownership of each attribute inserted, and an attribute given no range
        // covers the whole text.
        if (style.underline)
            pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (style.strikeout) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout.get(), attributes);
        // The layout holds its own reference to the list; this drops only ours.
        pango_attr_list_unref(attributes);
    }
    // The length goes along because a string_view need not end in NUL.
    pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

// Uses the logical rectangle, not the ink, so spaces count in the width. Ascent runs from the top
// to the first baseline and descent is the rest: a height of 14336 and a baseline of 11264 units
// give 14, 11 and 3.
TextExtents LayoutExtents(PangoLayout* layout) {
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    TextExtents extents;
    extents.width = static_cast<double>(logical.width) / PANGO_SCALE;
    extents.height = static_cast<double>(logical.height) / PANGO_SCALE;
    extents.ascent = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    extents.descent = extents.height - extents.ascent;
    return extents;
}

}  // namespace detail

namespace {

using detail::FontLock;

// Compares byte by byte; the casts matter because tolower is undefined for negative char values,
// which UTF-8 bytes can be.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::vector<std::string> InstalledFamilies() {
    std::lock_guard guard(FontLock());
    std::vector<std::string> families;
    // An empty pattern matches every font; the object set limits the answer to family names.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            // The string belongs to the font set, so it is copied before the set is destroyed.
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                families.emplace_back(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(fonts);
    }
    std::sort(families.begin(), families.end(), LessIgnoringCase);
    // unique drops only neighbours, so the sort must come first. Names are equal when neither
    // sorts before the other, so "Arial" and "ARIAL" leave one entry.
    families.erase(std::unique(families.begin(), families.end(),
                               [](const std::string& a, const std::string& b) {
                                   return !LessIgnoringCase(a, b) && !LessIgnoringCase(b, a);
                               }),
                   families.end());
    return families;
}

std::string SubstitutedFamily(const std::string& face) {
    std::lock_guard guard(FontLock());
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // FcFontMatch expects both substitutions to have been applied to the pattern, the
    // configuration's rules first and then the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string family;
    if (match != nullptr) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
            family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    // Empty when fontconfig finds no match or the match has no family name.
    return family;
}

TextExtents MeasureText(const TextStyle& style, std::string_view utf8, double dpi) {
    std::lock_guard guard(FontLock());
    // Built under the lock on the first call and reused by later ones, which is why the lock is
    // held until the extents are read.
    static detail::ContextPtr context = detail::NewTextContext();
    detail::LayoutPtr layout = detail::NewLayout(context.get(), style, utf8);
    TextExtents extents = detail::LayoutExtents(layout.get());
    // Points to pixels: at 96 dpi k is 1.333, so a width of 12 points becomes 16 pixels.
    const double k = dpi / 72.0;
    return {extents.width * k, extents.height * k, extents.ascent * k, extents.descent * k};
}

bool IsValidText(std::string_view text) {
    return text.find('\0') == std::string_view::npos &&
           g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace quorin::gfx
