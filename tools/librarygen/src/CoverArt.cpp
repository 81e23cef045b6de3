#include "librarygen/CoverArt.h"

#include <algorithm>

#include "ImageEncoding.h"
#include "graphics/NSStringDrawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace librarygen {

namespace {

std::uint32_t lighter(std::uint32_t rgb) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t c = (rgb >> shift) & 0xFF;
        out |= ((c + 255) / 2) << shift;
    }
    return out;
}

graphics::CGFloat channel(std::uint32_t rgb, int shift) { return ((rgb >> shift) & 0xFF) / 255.0; }

void fill(const graphics::CGContextRef& c, std::uint32_t rgb, graphics::CGRect r) {
    graphics::CGContextSetRGBFillColor(c, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0), 1.0);
    graphics::CGContextFillRect(c, r);
}

// Drawn with the platform's bitmap contexts and text layout: the title in white, word-wrapped and
// centred in the upper part, over the colour, with the lighter band at the bottom.
std::optional<std::vector<std::uint8_t>> drawnCover(std::string_view title, std::uint32_t rgb, int pixels) {
    using namespace graphics;
    const CGFloat side = pixels;
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), true, 1.0);
    CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c) {
        UIGraphicsEndImageContext();
        return std::nullopt;
    }
    fill(c, rgb, CGRectMake(0, 0, side, side));
    fill(c, lighter(rgb), CGRectMake(0, side * 0.75, side, side * 0.25));
    TextLayoutOptions options;
    options.alignment = NSTextAlignment::Center;
    options.lineBreakMode = NSLineBreakMode::ByTruncatingTail;
    options.numberOfLines = 4;
    const CGFloat fontSize = std::max<CGFloat>(4, side / 9);
    drawText(title, CGRectMake(side * 0.08, side * 0.12, side * 0.84, side * 0.6), UIFont::boldSystemFontOfSize(fontSize),
             options, UIColor::whiteColor());
    UIImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return UIImageJPEGRepresentation(image, 0.85);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> coverArtJpeg(std::string_view title, std::uint32_t rgb, int pixels,
                                                      bool drawTitle) {
    if (pixels < 1) return std::nullopt;
    if (drawTitle && !title.empty()) return drawnCover(title, rgb, pixels);
    // Plain covers skip the text machinery: the fast path for test fixtures and large benchmarks.
    RgbImage image(pixels, pixels, rgb);
    image.fillRect(0, pixels * 3 / 4, pixels, pixels - pixels * 3 / 4, lighter(rgb));
    return encodeJpeg(image, 85);
}

}  // namespace librarygen
