#include "Draw.h"

#include <cmath>

#include "graphics/CGPath.h"

namespace ui::draw {

using namespace graphics;

UIColorRef rgb(int r, int g, int b, CGFloat a) { return UIColor::colorWithRedGreenBlueAlpha(r / 255.0, g / 255.0, b / 255.0, a); }

UIColorRef tint() { static auto c = rgb(0, 122, 255); return c; }
UIColorRef disabledText() { static auto c = rgb(170, 170, 175); return c; }
UIColorRef separator() { static auto c = rgb(200, 199, 204); return c; }
UIColorRef selectionGrey() { static auto c = rgb(217, 217, 217); return c; }
UIColorRef headerGrey() { static auto c = rgb(247, 247, 247); return c; }
UIColorRef secondaryText() { static auto c = rgb(142, 142, 147); return c; }
UIColorRef barBackground() { static auto c = rgb(248, 248, 248); return c; }
UIColorRef barLine() { static auto c = rgb(178, 178, 178); return c; }
UIColorRef destructiveRed() { static auto c = rgb(255, 59, 48); return c; }
UIColorRef insertGreen() { static auto c = rgb(76, 217, 100); return c; }
UIColorRef dimming() { static auto c = rgb(0, 0, 0, 0.4); return c; }
UIColorRef sheetBackground() { static auto c = rgb(250, 250, 250); return c; }

CGContextRef context() { return UIGraphicsGetCurrentContext(); }

void fillRect(CGRect r, const UIColorRef& c) {
    auto ctx = context();
    if (!ctx || !c) return;
    CGContextSetFillColorWithColor(ctx, c->CGColor());
    CGContextFillRect(ctx, r);
}

void fillRoundedRect(CGRect r, CGFloat radius, const UIColorRef& c) {
    if (radius <= 0) return fillRect(r, c);
    auto ctx = context();
    if (!ctx || !c) return;
    CGPath path;
    path.addRoundedRect(r, radius);
    CGContextSetFillColorWithColor(ctx, c->CGColor());
    CGContextBeginPath(ctx);
    CGContextAddPath(ctx, path);
    CGContextFillPath(ctx);
}

void strokeRoundedRect(CGRect r, CGFloat radius, CGFloat width, const UIColorRef& c) {
    auto ctx = context();
    if (!ctx || !c || width <= 0) return;
    CGPath path;
    CGRect inset = CGRectInset(r, width / 2, width / 2);
    if (radius > 0) {
        path.addRoundedRect(inset, std::max<CGFloat>(0, radius - width / 2));
    } else {
        path.addRect(inset);
    }
    CGContextSetStrokeColorWithColor(ctx, c->CGColor());
    CGContextSetLineWidth(ctx, width);
    CGContextBeginPath(ctx);
    CGContextAddPath(ctx, path);
    CGContextStrokePath(ctx);
}

void fillEllipse(CGRect r, const UIColorRef& c) {
    auto ctx = context();
    if (!ctx || !c) return;
    CGContextSetFillColorWithColor(ctx, c->CGColor());
    CGContextFillEllipseInRect(ctx, r);
}

void strokeEllipse(CGRect r, CGFloat width, const UIColorRef& c) {
    auto ctx = context();
    if (!ctx || !c) return;
    CGContextSetStrokeColorWithColor(ctx, c->CGColor());
    CGContextSetLineWidth(ctx, width);
    CGContextStrokeEllipseInRect(ctx, CGRectInset(r, width / 2, width / 2));
}

void line(CGPoint a, CGPoint b, CGFloat width, const UIColorRef& c) { polyline({a, b}, width, c); }

void polyline(std::initializer_list<CGPoint> points, CGFloat width, const UIColorRef& c) {
    auto ctx = context();
    if (!ctx || !c || points.size() < 2) return;
    CGContextSetStrokeColorWithColor(ctx, c->CGColor());
    CGContextSetLineWidth(ctx, width);
    CGContextSetLineCap(ctx, CGLineCap::Round);
    CGContextSetLineJoin(ctx, CGLineJoin::Round);
    CGContextBeginPath(ctx);
    bool first = true;
    for (auto p : points) {
        if (first) CGContextMoveToPoint(ctx, p.x, p.y);
        else CGContextAddLineToPoint(ctx, p.x, p.y);
        first = false;
    }
    CGContextStrokePath(ctx);
}

void textLine(std::string_view text, CGRect r, const UIFontRef& font, const UIColorRef& c, NSTextAlignment alignment) {
    if (text.empty() || r.size.width <= 0) return;
    TextLayoutOptions options;
    options.lineBreakMode = NSLineBreakMode::ByTruncatingTail;
    options.alignment = alignment;
    options.numberOfLines = 1;
    options.singleLine = true;
    CGSize size = measureText(text, font, {r.size.width, 0}, options);
    CGRect box{{r.origin.x, r.origin.y + (r.size.height - size.height) / 2}, {r.size.width, size.height}};
    drawText(text, box, font, options, c);
}

CGSize textBlock(std::string_view text, CGRect r, const UIFontRef& font, const UIColorRef& c, NSTextAlignment alignment) {
    TextLayoutOptions options;
    options.alignment = alignment;
    return drawText(text, r, font, options, c);
}

CGFloat textWidth(std::string_view text, const UIFontRef& font) { return sizeWithFont(text, font).width; }

namespace {
CGPoint at(CGRect r, CGFloat fx, CGFloat fy) { return {r.origin.x + r.size.width * fx, r.origin.y + r.size.height * fy}; }
CGRect centred(CGRect r, CGFloat w, CGFloat h) {
    return {{r.origin.x + (r.size.width - w) / 2, r.origin.y + (r.size.height - h) / 2}, {w, h}};
}
}  // namespace

void chevronRight(CGRect r, const UIColorRef& c) {
    CGRect g = centred(r, 8, 13);
    polyline({at(g, 0, 0), at(g, 1, 0.5), at(g, 0, 1)}, 2, c);
}

void chevronLeft(CGRect r, const UIColorRef& c) {
    CGRect g = centred(r, 12, 20);
    polyline({at(g, 1, 0), at(g, 0, 0.5), at(g, 1, 1)}, 3, c);
}

void checkmark(CGRect r, const UIColorRef& c) {
    CGRect g = centred(r, 14, 11);
    polyline({at(g, 0, 0.55), at(g, 0.35, 1), at(g, 1, 0)}, 2, c);
}

void infoButton(CGRect r, const UIColorRef& c) {
    CGRect g = centred(r, 22, 22);
    strokeEllipse(g, 1.5, c);
    fillRect({{g.origin.x + 10, g.origin.y + 9}, {2, 8}}, c);
    fillRect({{g.origin.x + 10, g.origin.y + 5}, {2, 2}}, c);
}

void refreshGlyph(CGRect r, const UIColorRef& c) {
    auto ctx = context();
    if (!ctx || !c) return;
    CGRect g = centred(r, 20, 20);
    CGPoint centre = at(g, 0.5, 0.5);
    CGContextSetStrokeColorWithColor(ctx, c->CGColor());
    CGContextSetLineWidth(ctx, 2);
    CGContextBeginPath(ctx);
    CGContextAddArc(ctx, centre.x, centre.y, 8, -M_PI / 3, 1.5 * M_PI, 0);
    CGContextStrokePath(ctx);
    // The arrow head at the arc's start.
    CGPoint tip{centre.x + 8 * std::cos(-M_PI / 3), centre.y + 8 * std::sin(-M_PI / 3)};
    polyline({{tip.x - 6, tip.y - 2}, tip, {tip.x - 1, tip.y + 6}}, 2, c);
}

void actionGlyph(CGRect r, const UIColorRef& c) {
    CGRect g = centred(r, 18, 22);
    polyline({at(g, 0.3, 0.35), at(g, 0, 0.35), at(g, 0, 1), at(g, 1, 1), at(g, 1, 0.35), at(g, 0.7, 0.35)}, 1.5, c);
    line(at(g, 0.5, 0), at(g, 0.5, 0.65), 1.5, c);
    polyline({at(g, 0.25, 0.2), at(g, 0.5, 0), at(g, 0.75, 0.2)}, 1.5, c);
}

void addGlyph(CGRect r, const UIColorRef& c) {
    CGRect g = centred(r, 18, 18);
    line(at(g, 0.5, 0), at(g, 0.5, 1), 2, c);
    line(at(g, 0, 0.5), at(g, 1, 0.5), 2, c);
}

}  // namespace ui::draw
