#include "graphics/UIColor.h"

#include <algorithm>

#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"

namespace graphics {

namespace {
CGFloat clamp01(CGFloat v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

UIColor::UIColor(graphics::CGColor c)
    : c_{clamp01(c.red), clamp01(c.green), clamp01(c.blue), clamp01(c.alpha)} {}

UIColorRef UIColor::colorWithRedGreenBlueAlpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return std::make_shared<const UIColor>(graphics::CGColor{red, green, blue, alpha});
}
UIColorRef UIColor::colorWithWhiteAlpha(CGFloat white, CGFloat alpha) {
    return colorWithRedGreenBlueAlpha(white, white, white, alpha);
}
UIColorRef UIColor::whiteColor() { return colorWithWhiteAlpha(1, 1); }
UIColorRef UIColor::blackColor() { return colorWithWhiteAlpha(0, 1); }
UIColorRef UIColor::clearColor() { return colorWithWhiteAlpha(0, 0); }
UIColorRef UIColor::grayColor() { return colorWithWhiteAlpha(0.5, 1); }
UIColorRef UIColor::lightGrayColor() { return colorWithWhiteAlpha(2.0 / 3.0, 1); }
UIColorRef UIColor::darkGrayColor() { return colorWithWhiteAlpha(1.0 / 3.0, 1); }
UIColorRef UIColor::redColor() { return colorWithRedGreenBlueAlpha(1, 0, 0, 1); }
UIColorRef UIColor::greenColor() { return colorWithRedGreenBlueAlpha(0, 1, 0, 1); }
UIColorRef UIColor::blueColor() { return colorWithRedGreenBlueAlpha(0, 0, 1, 1); }
UIColorRef UIColor::groupTableViewBackgroundColor() {
    return colorWithRedGreenBlueAlpha(239.0 / 255.0, 239.0 / 255.0, 244.0 / 255.0, 1);
}

UIColorRef UIColor::colorWithAlphaComponent(CGFloat alpha) const {
    return colorWithRedGreenBlueAlpha(c_.red, c_.green, c_.blue, alpha);
}

bool UIColor::getRedGreenBlueAlpha(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
    if (red) *red = c_.red;
    if (green) *green = c_.green;
    if (blue) *blue = c_.blue;
    if (alpha) *alpha = c_.alpha;
    return true;
}

void UIColor::set() const {
    setFill();
    setStroke();
}
void UIColor::setFill() const { CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), c_); }
void UIColor::setStroke() const { CGContextSetStrokeColorWithColor(UIGraphicsGetCurrentContext(), c_); }

}  // namespace graphics
