#include "graphics/NSStringDrawing.h"

#include <cmath>

#include "graphics/UIFont.h"

namespace graphics {

// Placeholder measurement while the Pango side is written: 0.5 em per byte, one line.
CGSize measureText(std::string_view text, const UIFontRef& font, CGSize, const TextLayoutOptions&) {
    CGFloat pt = font ? font->pointSize() : 12;
    return {std::ceil(text.size() * pt * 0.5), std::ceil(pt * 1.2)};
}
CGSize drawText(std::string_view text, CGRect rect, const UIFontRef& font, const TextLayoutOptions& o, const UIColorRef&) {
    return measureText(text, font, rect.size, o);
}

CGSize sizeWithFont(std::string_view text, const UIFontRef& font) { return measureText(text, font, {}, {}); }
CGSize sizeWithFontConstrainedToSize(std::string_view text, const UIFontRef& font, CGSize size) {
    return measureText(text, font, size, {});
}
CGSize sizeWithFontConstrainedToSizeLineBreakMode(std::string_view text, const UIFontRef& font, CGSize size,
                                                  NSLineBreakMode mode) {
    return measureText(text, font, size, {mode});
}
CGSize sizeWithFontForWidthLineBreakMode(std::string_view text, const UIFontRef& font, CGFloat width, NSLineBreakMode mode) {
    return measureText(text, font, {width, 0}, {mode, NSTextAlignment::Left, 1});
}
CGSize drawAtPointWithFont(std::string_view text, CGPoint p, const UIFontRef& font) { return drawText(text, {p, {}}, font, {}); }
CGSize drawInRectWithFont(std::string_view text, CGRect r, const UIFontRef& font) { return drawText(text, r, font, {}); }
CGSize drawInRectWithFontLineBreakModeAlignment(std::string_view text, CGRect r, const UIFontRef& font,
                                                NSLineBreakMode mode, NSTextAlignment alignment) {
    return drawText(text, r, font, {mode, alignment});
}

}  // namespace graphics
