#pragma once
// CGPath: a drawing path kept as a list of elements, in user-space points. A value type: paths are
// built, copied and handed to a context (CGContextAddPath) or to UIBezierPath.

#include <vector>

#include "graphics/CGGeometry.h"

namespace graphics {

struct CGPath {
    enum class Kind { MoveTo, LineTo, CurveTo, Arc, Close };
    struct Element {
        Kind kind = Kind::MoveTo;
        CGPoint point;           // MoveTo, LineTo, CurveTo: end point; Arc: centre
        CGPoint control1;        // CurveTo
        CGPoint control2;        // CurveTo
        CGFloat radius = 0;      // Arc
        CGFloat startAngle = 0;  // Arc, radians
        CGFloat endAngle = 0;    // Arc, radians
        bool clockwise = true;   // Arc: clockwise as seen on screen (y down)
    };
    std::vector<Element> elements;

    void moveTo(CGPoint p) { elements.push_back({Kind::MoveTo, p, {}, {}, 0, 0, 0, true}); }
    void lineTo(CGPoint p) { elements.push_back({Kind::LineTo, p, {}, {}, 0, 0, 0, true}); }
    void curveTo(CGPoint end, CGPoint c1, CGPoint c2) { elements.push_back({Kind::CurveTo, end, c1, c2, 0, 0, 0, true}); }
    // An arc about centre from startAngle to endAngle; a line joins it to the current point, if any.
    void arc(CGPoint centre, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
        elements.push_back({Kind::Arc, centre, {}, {}, radius, startAngle, endAngle, clockwise});
    }
    void close() { elements.push_back({Kind::Close, {}, {}, {}, 0, 0, 0, true}); }

    // Closed sub-paths for common shapes. The corner radius is limited to half the shorter side.
    void addRect(CGRect r);
    void addRoundedRect(CGRect r, CGFloat cornerRadius);
    void addEllipseInRect(CGRect r);

    bool isEmpty() const { return elements.empty(); }
};

}  // namespace graphics
