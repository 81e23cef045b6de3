#include "graphics/UIFont.h"

namespace graphics {

// Placeholder metrics while the Pango side is written.
UIFont::UIFont(std::string fontName, std::string familyName, CGFloat pointSize, bool bold, bool italic)
    : fontName_(std::move(fontName)), familyName_(std::move(familyName)), pointSize_(pointSize), bold_(bold), italic_(italic) {
    ascender_ = pointSize * 0.75;
    descender_ = -pointSize * 0.25;
    lineHeight_ = ascender_ - descender_;
}

UIFontRef UIFont::systemFontOfSize(CGFloat s) { return std::make_shared<const UIFont>(".HelveticaNeueUI", ".Helvetica NeueUI", s, false, false); }
UIFontRef UIFont::boldSystemFontOfSize(CGFloat s) { return std::make_shared<const UIFont>(".HelveticaNeueUI-Bold", ".Helvetica NeueUI", s, true, false); }
UIFontRef UIFont::italicSystemFontOfSize(CGFloat s) { return std::make_shared<const UIFont>(".HelveticaNeueUI-Italic", ".Helvetica NeueUI", s, false, true); }
UIFontRef UIFont::fontWithNameSize(std::string_view name, CGFloat s) {
    return std::make_shared<const UIFont>(std::string(name), "Helvetica", s, false, false);
}
UIFontRef UIFont::fontWithSize(CGFloat s) const { return std::make_shared<const UIFont>(fontName_, familyName_, s, bold_, italic_); }

}  // namespace graphics
