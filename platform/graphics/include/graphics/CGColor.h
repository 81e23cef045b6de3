#pragma once
// A colour as Core Graphics hands it on: RGBA components, each 0..1, not premultiplied.

#include "graphics/CGGeometry.h"

namespace graphics {

struct CGColor {
    CGFloat red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const CGColor&) const = default;
};

// CGColorGetComponents: red, green, blue, alpha in that order.
inline const CGFloat* CGColorGetComponents(const CGColor& c) { return &c.red; }
inline CGFloat CGColorGetAlpha(const CGColor& c) { return c.alpha; }

}  // namespace graphics
