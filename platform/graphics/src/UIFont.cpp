#include "graphics/UIFont.h"

#include <array>

#include "TextEngine.h"

namespace graphics {

namespace {

constexpr const char* kSystemFamily = ".Helvetica NeueUI";

struct KnownFont {
    const char* name;
    const char* family;
    bool bold;
    bool italic;
};
constexpr std::array kKnownFonts = {
    KnownFont{"Helvetica", "Helvetica", false, false},
    KnownFont{"Helvetica-Bold", "Helvetica", true, false},
    KnownFont{"Helvetica-Oblique", "Helvetica", false, true},
    KnownFont{"Helvetica-BoldOblique", "Helvetica", true, true},
    KnownFont{"HelveticaNeue", "Helvetica Neue", false, false},
    KnownFont{"HelveticaNeue-Bold", "Helvetica Neue", true, false},
    KnownFont{"HelveticaNeue-Medium", "Helvetica Neue", true, false},
    KnownFont{"HelveticaNeue-Light", "Helvetica Neue", false, false},
    KnownFont{"HelveticaNeue-Italic", "Helvetica Neue", false, true},
    KnownFont{".HelveticaNeueUI", kSystemFamily, false, false},
    KnownFont{".HelveticaNeueUI-Bold", kSystemFamily, true, false},
    KnownFont{".HelveticaNeueUI-Italic", kSystemFamily, false, true},
};

CGFloat validSize(CGFloat s) { return s > 0 && s < 10000 ? s : 12; }

}  // namespace

UIFont::UIFont(std::string fontName, std::string familyName, CGFloat pointSize, bool bold, bool italic)
    : fontName_(std::move(fontName)), familyName_(std::move(familyName)), pointSize_(validSize(pointSize)), bold_(bold),
      italic_(italic) {
    // The line metrics are those of a one-line layout, so that lineHeight is exactly the step between
    // the lines of a wrapped text.
    PangoLayout* layout = pango_layout_new(detail::textContext());
    PangoFontDescription* desc = detail::newFontDescription(*this);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, "Ag", -1);
    detail::applyLineHeight(layout);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    lineHeight_ = static_cast<CGFloat>(logical.height) / PANGO_SCALE;
    // Ascender and descender are the face's own; the line's extra space is shared above and below.
    CGFloat faceHeight = lineHeight_ / detail::kLineHeightFactor;
    ascender_ = static_cast<CGFloat>(pango_layout_get_baseline(layout)) / PANGO_SCALE - (lineHeight_ - faceHeight) / 2;
    descender_ = ascender_ - faceHeight;
    g_object_unref(layout);
}

std::string UIFont::resolvedFamilyName() const {
    PangoFontDescription* desc = detail::newFontDescription(*this);
    PangoFont* font = pango_context_load_font(detail::textContext(), desc);
    pango_font_description_free(desc);
    if (!font) return {};
    PangoFontDescription* actual = pango_font_describe(font);
    const char* family = pango_font_description_get_family(actual);
    std::string result = family ? family : "";
    pango_font_description_free(actual);
    g_object_unref(font);
    return result;
}

UIFontRef UIFont::systemFontOfSize(CGFloat s) {
    return std::make_shared<const UIFont>(".HelveticaNeueUI", kSystemFamily, s, false, false);
}
UIFontRef UIFont::boldSystemFontOfSize(CGFloat s) {
    return std::make_shared<const UIFont>(".HelveticaNeueUI-Bold", kSystemFamily, s, true, false);
}
UIFontRef UIFont::fontWithNameSize(std::string_view name, CGFloat s) {
    for (const auto& f : kKnownFonts) {
        if (name == f.name) return std::make_shared<const UIFont>(f.name, f.family, s, f.bold, f.italic);
    }
    return nullptr;
}

UIFontRef UIFont::fontWithSize(CGFloat s) const {
    return std::make_shared<const UIFont>(fontName_, familyName_, s, bold_, italic_);
}

}  // namespace graphics
