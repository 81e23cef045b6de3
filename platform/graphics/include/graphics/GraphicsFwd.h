#pragma once
// Forward declarations of the graphics library's shared types, for headers that only pass them on.

#include <memory>

namespace graphics {

class CGImage;
class CGContext;
class UIImage;
class UIColor;
class UIFont;
class UIBezierPath;
struct CGColor;
struct CGPath;

using CGImageRef = std::shared_ptr<const CGImage>;
using CGContextRef = std::shared_ptr<CGContext>;
using UIImageRef = std::shared_ptr<UIImage>;
using UIColorRef = std::shared_ptr<const UIColor>;
using UIFontRef = std::shared_ptr<const UIFont>;

}  // namespace graphics
