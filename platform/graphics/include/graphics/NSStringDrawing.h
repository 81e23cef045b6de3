#pragma once
// Measuring and drawing strings (NSString's UIKit additions), with Pango. A string is UTF-8; its
// receiver is the first argument. One point is one unit of user space; sizes come back rounded up to
// whole points, as the phone rounds them.
//
// Layout: lines break at the constraint's width. Word wrapping breaks between words (and inside a word
// too long for a line); character wrapping between any two characters. The clipping and truncating
// modes wrap by words as well, and the last line that fits in the height is cut (clipping) or
// shortened with an ellipsis at its start, middle or end. Only whole lines that fit in the height are
// kept, but at least one. "\n" starts a new line in every mode except sizeWithFont / drawAtPoint,
// which lay the text out as one line. An empty text measures (0, 0).

#include <memory>
#include <string_view>

#include "graphics/CGGeometry.h"
#include "graphics/GraphicsFwd.h"

namespace graphics {

// Numbered as the phone numbers them (NSLineBreakMode, formerly UILineBreakMode).
enum class NSLineBreakMode {
    ByWordWrapping = 0,
    ByCharWrapping = 1,
    ByClipping = 2,
    ByTruncatingHead = 3,
    ByTruncatingTail = 4,
    ByTruncatingMiddle = 5,
};
// Numbered as the phone numbers them; Natural and Justified are drawn as Left.
enum class NSTextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

// A nil font measures and draws with the system font of 12 points (the phone's default for nil).

// The size of the text on one line.
CGSize sizeWithFont(std::string_view text, const UIFontRef& font);
// The size of the text laid out into the width with word wrapping; height limited as above. A width
// or height of 0 or less counts as unlimited.
CGSize sizeWithFontConstrainedToSize(std::string_view text, const UIFontRef& font, CGSize size);
CGSize sizeWithFontConstrainedToSizeLineBreakMode(std::string_view text, const UIFontRef& font, CGSize size,
                                                  NSLineBreakMode mode);
// One line at most width wide, cut or shortened by the mode.
CGSize sizeWithFontForWidthLineBreakMode(std::string_view text, const UIFontRef& font, CGFloat width,
                                         NSLineBreakMode mode);

// Drawing goes to the current context (UIGraphicsGetCurrentContext) in its fill colour; without one
// nothing is drawn. Each returns the size of what it lays out.
CGSize drawAtPointWithFont(std::string_view text, CGPoint point, const UIFontRef& font);
CGSize drawInRectWithFont(std::string_view text, CGRect rect, const UIFontRef& font);
CGSize drawInRectWithFontLineBreakModeAlignment(std::string_view text, CGRect rect, const UIFontRef& font,
                                                NSLineBreakMode mode, NSTextAlignment alignment);

// The general forms behind the above, for labels: numberOfLines limits the lines (0 = no limit; the
// last kept line is cut or shortened by the mode); color nil means the context's fill colour.
struct TextLayoutOptions {
    NSLineBreakMode lineBreakMode = NSLineBreakMode::ByWordWrapping;
    NSTextAlignment alignment = NSTextAlignment::Left;
    int numberOfLines = 0;
    bool singleLine = false;  // "\n" does not break the line (as sizeWithFont)
};
CGSize measureText(std::string_view text, const UIFontRef& font, CGSize constraint, const TextLayoutOptions& options);
CGSize drawText(std::string_view text, CGRect rect, const UIFontRef& font, const TextLayoutOptions& options,
                const UIColorRef& color = nullptr);

}  // namespace graphics
