#include "graphics/CGPath.h"

#include <algorithm>
#include <numbers>

namespace graphics {

void CGPath::addRect(CGRect r) {
    r = CGRectStandardize(r);
    moveTo({r.origin.x, r.origin.y});
    lineTo({r.origin.x + r.size.width, r.origin.y});
    lineTo({r.origin.x + r.size.width, r.origin.y + r.size.height});
    lineTo({r.origin.x, r.origin.y + r.size.height});
    close();
}

void CGPath::addRoundedRect(CGRect r, CGFloat cornerRadius) {
    r = CGRectStandardize(r);
    CGFloat rad = std::clamp(cornerRadius, 0.0, std::min(r.size.width, r.size.height) / 2);
    if (rad <= 0) {
        addRect(r);
        return;
    }
    constexpr CGFloat pi = std::numbers::pi;
    CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    // Clockwise on screen from the top edge: each corner a quarter arc.
    moveTo({x0 + rad, y0});
    arc({x1 - rad, y0 + rad}, rad, -pi / 2, 0, true);
    arc({x1 - rad, y1 - rad}, rad, 0, pi / 2, true);
    arc({x0 + rad, y1 - rad}, rad, pi / 2, pi, true);
    arc({x0 + rad, y0 + rad}, rad, pi, 3 * pi / 2, true);
    close();
}

void CGPath::addEllipseInRect(CGRect r) {
    r = CGRectStandardize(r);
    if (r.size.width <= 0 || r.size.height <= 0) return;
    // Four cubic quarters (kappa = 4/3 (sqrt 2 - 1)), so a non-circular ellipse needs no scaled arc.
    constexpr CGFloat k = 0.5522847498307936;
    CGFloat cx = CGRectGetMidX(r), cy = CGRectGetMidY(r), rx = r.size.width / 2, ry = r.size.height / 2;
    moveTo({cx + rx, cy});
    curveTo({cx, cy + ry}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry});
    curveTo({cx - rx, cy}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry});
    curveTo({cx, cy - ry}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry});
    curveTo({cx + rx, cy}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry});
    close();
}

}  // namespace graphics
