#include "graphics/UIBezierPath.h"

#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"

namespace graphics {

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPath() { return std::make_shared<UIBezierPath>(); }

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRect(CGRect rect) {
    auto p = bezierPath();
    p->path_.addRect(rect);
    return p;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRect rect, CGFloat cornerRadius) {
    auto p = bezierPath();
    p->path_.addRoundedRect(rect, cornerRadius);
    return p;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithOvalInRect(CGRect rect) {
    auto p = bezierPath();
    p->path_.addEllipseInRect(rect);
    return p;
}

void UIBezierPath::fill() const {
    auto c = UIGraphicsGetCurrentContext();
    if (!c) return;
    CGContextBeginPath(c);
    CGContextAddPath(c, path_);
    CGContextFillPath(c);
}

void UIBezierPath::stroke() const {
    auto c = UIGraphicsGetCurrentContext();
    if (!c) return;
    CGContextSaveGState(c);
    CGContextSetLineWidth(c, lineWidth_);
    CGContextBeginPath(c);
    CGContextAddPath(c, path_);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
}

void UIBezierPath::addClip() const {
    auto c = UIGraphicsGetCurrentContext();
    if (!c) return;
    CGContextBeginPath(c);
    CGContextAddPath(c, path_);
    CGContextClip(c);
}

}  // namespace graphics
