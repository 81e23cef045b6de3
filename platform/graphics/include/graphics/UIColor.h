#pragma once
// UIColor: an immutable RGBA colour. Objects are shared (UIColorRef); nil means "no colour".
// Components given outside 0..1 are clamped into it.

#include <memory>

#include "graphics/CGColor.h"
#include "graphics/GraphicsFwd.h"

namespace graphics {

class UIColor {
public:
    static UIColorRef colorWithRedGreenBlueAlpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    static UIColorRef colorWithWhiteAlpha(CGFloat white, CGFloat alpha);
    static UIColorRef whiteColor();         // 1.0
    static UIColorRef blackColor();         // 0.0
    static UIColorRef clearColor();         // black at alpha 0
    static UIColorRef grayColor();          // 0.5
    static UIColorRef lightGrayColor();     // 2/3
    static UIColorRef darkGrayColor();      // 1/3
    static UIColorRef redColor();           // 1, 0, 0
    static UIColorRef greenColor();         // 0, 1, 0
    static UIColorRef blueColor();          // 0, 0, 1
    // The grouped table background of the iOS 7 look (a flat grey-blue, 239/239/244), not the striped
    // pattern of earlier systems.
    static UIColorRef groupTableViewBackgroundColor();

    UIColorRef colorWithAlphaComponent(CGFloat alpha) const;

    CGFloat red() const { return c_.red; }
    CGFloat green() const { return c_.green; }
    CGFloat blue() const { return c_.blue; }
    CGFloat alpha() const { return c_.alpha; }
    // getRed:green:blue:alpha: (any pointer may be null); always YES, every colour here is RGB.
    bool getRedGreenBlueAlpha(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
    graphics::CGColor CGColor() const { return c_; }

    // set / setFill / setStroke: make this the fill (and/or stroke) colour of the current context
    // (UIGraphicsGetCurrentContext); nothing happens without one.
    void set() const;
    void setFill() const;
    void setStroke() const;

    bool operator==(const UIColor& o) const { return c_ == o.c_; }

    explicit UIColor(graphics::CGColor c);

private:
    graphics::CGColor c_;
};

}  // namespace graphics
