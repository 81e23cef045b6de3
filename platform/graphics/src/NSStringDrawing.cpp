#include "graphics/NSStringDrawing.h"

#include <cmath>

#include "CGContextImpl.h"
#include "TextEngine.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"

namespace graphics {

namespace {

const UIFont& fontOrDefault(const UIFontRef& font, UIFontRef& holder) {
    if (font) return *font;
    holder = UIFont::systemFontOfSize(12);
    return *holder;
}

// Whole points, forgiving rounding noise (a width of 40.0000001 is 40).
CGSize roundedUp(CGSize s) { return {std::ceil(s.width - 1e-6), std::ceil(s.height - 1e-6)}; }

}  // namespace

CGSize measureText(std::string_view text, const UIFontRef& font, CGSize constraint, const TextLayoutOptions& options) {
    if (text.empty()) return CGSizeZero;
    UIFontRef holder;
    auto laid = detail::layOutText(detail::textContext(), text, fontOrDefault(font, holder), constraint, options);
    return roundedUp(laid.size);
}

CGSize drawText(std::string_view text, CGRect rect, const UIFontRef& font, const TextLayoutOptions& options,
                const UIColorRef& color) {
    if (text.empty()) return CGSizeZero;
    UIFontRef holder;
    const UIFont& f = fontOrDefault(font, holder);
    rect = CGRectStandardize(rect);
    auto c = UIGraphicsGetCurrentContext();
    if (!c) return roundedUp(detail::layOutText(detail::textContext(), text, f, rect.size, options).size);

    auto& im = c->impl();
    cairo_t* cr = im.cr;
    cairo_save(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    // The layout that measuring made (see TextEngine.h): the caller has most often just measured it.
    auto laid = detail::layOutText(detail::textContext(), text, f, rect.size, options);
    if (laid.keptLines > 0) {
        // Lines past the kept ones are laid out but not shown. Above the first line nothing is cut: the
        // accents of capitals (É) may reach past the font's ascent.
        cairo_new_path(cr);
        CGFloat clipWidth = laid.layoutWidth > 0 ? laid.layoutWidth : laid.size.width;
        const CGFloat above = f.pointSize();
        cairo_rectangle(cr, -1, -above, clipWidth + 2, laid.size.height + above);
        cairo_clip(cr);
        if (color) {
            im.setSourceColor(color->CGColor());
        } else {
            im.setFillSource();
        }
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, laid.layout);
    }
    cairo_restore(cr);
    return roundedUp(laid.size);
}

CGSize sizeWithFont(std::string_view text, const UIFontRef& font) {
    TextLayoutOptions o;
    o.singleLine = true;
    return measureText(text, font, CGSizeZero, o);
}

CGSize sizeWithFontConstrainedToSize(std::string_view text, const UIFontRef& font, CGSize size) {
    return measureText(text, font, size, {});
}

CGSize sizeWithFontConstrainedToSizeLineBreakMode(std::string_view text, const UIFontRef& font, CGSize size,
                                                  NSLineBreakMode mode) {
    TextLayoutOptions o;
    o.lineBreakMode = mode;
    return measureText(text, font, size, o);
}

CGSize sizeWithFontForWidthLineBreakMode(std::string_view text, const UIFontRef& font, CGFloat width, NSLineBreakMode mode) {
    TextLayoutOptions o;
    o.lineBreakMode = mode;
    o.singleLine = true;
    return measureText(text, font, {width, 0}, o);
}

CGSize drawAtPointWithFont(std::string_view text, CGPoint point, const UIFontRef& font) {
    TextLayoutOptions o;
    o.singleLine = true;
    return drawText(text, {point, CGSizeZero}, font, o);
}

CGSize drawInRectWithFont(std::string_view text, CGRect rect, const UIFontRef& font) {
    return drawText(text, rect, font, {});
}

CGSize drawInRectWithFontLineBreakModeAlignment(std::string_view text, CGRect rect, const UIFontRef& font,
                                                NSLineBreakMode mode, NSTextAlignment alignment) {
    TextLayoutOptions o;
    o.lineBreakMode = mode;
    o.alignment = alignment;
    return drawText(text, rect, font, o);
}

}  // namespace graphics
