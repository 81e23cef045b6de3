#pragma once
// UIBezierPath: a path with its line width, drawn into or clipping the current context
// (UIGraphicsGetCurrentContext). Shared object; nothing happens without a current context.

#include <memory>

#include "graphics/CGGeometry.h"
#include "graphics/CGPath.h"

namespace graphics {

class UIBezierPath {
public:
    static std::shared_ptr<UIBezierPath> bezierPath();
    static std::shared_ptr<UIBezierPath> bezierPathWithRect(CGRect rect);
    // Corner radius limited to half the shorter side.
    static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRectCornerRadius(CGRect rect, CGFloat cornerRadius);
    static std::shared_ptr<UIBezierPath> bezierPathWithOvalInRect(CGRect rect);

    void moveToPoint(CGPoint p) { path_.moveTo(p); }
    void addLineToPoint(CGPoint p) { path_.lineTo(p); }
    void addCurveToPointControlPoint1ControlPoint2(CGPoint end, CGPoint c1, CGPoint c2) { path_.curveTo(end, c1, c2); }
    void addArcWithCenterRadiusStartAngleEndAngleClockwise(CGPoint centre, CGFloat radius, CGFloat start,
                                                           CGFloat end, bool clockwise) {
        path_.arc(centre, radius, start, end, clockwise);
    }
    void closePath() { path_.close(); }

    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat w) { lineWidth_ = w; }

    // Fill with the context's fill colour, stroke with its stroke colour and this path's line width.
    void fill() const;
    void stroke() const;
    // Narrows the current context's clip to the path (until the enclosing restore).
    void addClip() const;

    const graphics::CGPath& CGPath() const { return path_; }

private:
    graphics::CGPath path_;
    CGFloat lineWidth_ = 1;
};

}  // namespace graphics
