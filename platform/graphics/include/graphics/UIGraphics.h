#pragma once
// UIKit's bitmap contexts and the per-thread stack of current contexts.
//
// Each thread has its own stack: UIGraphicsBeginImageContext... pushes a new bitmap context,
// UIGraphicsEndImageContext pops it, UIGraphicsGetCurrentContext is the top. A begin whose size gives
// no bitmap (zero, negative or beyond CGImage's limits) logs, and pushes an empty entry so that begins
// and ends stay paired: meanwhile the current context is nil and the image is nil.

#include <functional>
#include <memory>

#include "graphics/CGContext.h"
#include "graphics/CGGeometry.h"
#include "graphics/GraphicsFwd.h"

namespace graphics {

// A transparent context at scale 1.0.
void UIGraphicsBeginImageContext(CGSize size);
// scale 0 means the main screen's scale (mainScreenScale()). The bitmap has ceil(size * scale) pixels
// on each side, a millionth of a pixel of rounding noise forgiven (a 90-degree turn of 100 points gives
// 100 pixels, not 101).
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// The top of this thread's stack; nil when it is empty.
CGContextRef UIGraphicsGetCurrentContext();
// An image of the current bitmap context at its scale (orientation up); nil when the top of the stack
// is not a context begun by UIGraphicsBeginImageContext....
UIImageRef UIGraphicsGetImageFromCurrentImageContext();
// Pops the top of the stack (nothing happens when it is empty).
void UIGraphicsEndImageContext();
// Makes any context current for UIKit drawing (drawInRect, UIRectFill, text), until the pop.
void UIGraphicsPushContext(CGContextRef c);
void UIGraphicsPopContext();

// Fills the rectangle of the current context with its fill colour.
void UIRectFill(CGRect r);

// The main screen's scale, for scale 0 and for picking "@2x" image files: the provider's answer when
// one is set (the UI layer's UIScreen, or a test), else the device profile's screen scale
// (foundation::DeviceProfile, 2 unless the profile says otherwise). A nil provider restores that.
void setMainScreenScaleProvider(std::function<CGFloat()> provider);
CGFloat mainScreenScale();

}  // namespace graphics
