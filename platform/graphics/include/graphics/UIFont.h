#pragma once
// UIFont: a font face and size for measuring and drawing text. Shared, immutable (UIFontRef).
//
// Text is laid out with Pango at one point = one unit of user space (one pixel at scale 1.0). The
// phone's families have fixed, metric-stable substitutes, chosen by the fontconfig file the library
// ships (platform/graphics/fonts/lumarc-fonts.conf, loaded before the system's configuration): the
// system font (".Helvetica NeueUI", "Helvetica Neue") and "Helvetica" are Nimbus Sans (URW base 35),
// so measurements do not change with the host's other fonts.

#include <memory>
#include <string>
#include <string_view>

#include "graphics/CGGeometry.h"
#include "graphics/GraphicsFwd.h"

namespace graphics {

class UIFont {
public:
    static UIFontRef systemFontOfSize(CGFloat pointSize);
    static UIFontRef boldSystemFontOfSize(CGFloat pointSize);
    // Known names: "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    // "HelveticaNeue", "HelveticaNeue-Bold", "HelveticaNeue-Medium", "HelveticaNeue-Light",
    // "HelveticaNeue-Italic", ".HelveticaNeueUI", ".HelveticaNeueUI-Bold"; any other name gives nil,
    // as on the phone. A size <= 0 gives 12 points.
    static UIFontRef fontWithNameSize(std::string_view fontName, CGFloat pointSize);
    static CGFloat systemFontSize() { return 14; }
    static CGFloat labelFontSize() { return 17; }

    UIFontRef fontWithSize(CGFloat pointSize) const;

    const std::string& fontName() const { return fontName_; }
    const std::string& familyName() const { return familyName_; }
    CGFloat pointSize() const { return pointSize_; }
    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }
    // Distance from one baseline to the next in a wrapped text: 1.2 times the face's height
    // (ascender - descender), the phone's spacing for its system font.
    CGFloat lineHeight() const { return lineHeight_; }
    CGFloat ascender() const { return ascender_; }
    CGFloat descender() const { return descender_; }  // negative, below the baseline
    // The installed family that draws this font after the substitutions ("Nimbus Sans"), to check the
    // font set-up.
    std::string resolvedFamilyName() const;

    // Use the factory operations; public only for make_shared.
    UIFont(std::string fontName, std::string familyName, CGFloat pointSize, bool bold, bool italic);

private:
    std::string fontName_;
    std::string familyName_;
    CGFloat pointSize_;
    bool bold_;
    bool italic_;
    CGFloat ascender_ = 0;
    CGFloat descender_ = 0;
    CGFloat lineHeight_ = 0;
};

}  // namespace graphics
