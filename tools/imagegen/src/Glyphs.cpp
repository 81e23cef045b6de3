#include "imagegen/Glyphs.h"

#include <cmath>
#include <vector>

#include "graphics/CGContext.h"
#include "graphics/CGPath.h"
#include "graphics/UIGraphics.h"

namespace imagegen {

using graphics::CGColor;
using graphics::CGPath;
using graphics::CGPoint;
using graphics::CGRect;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Control-point distance of a quarter ellipse drawn as one cubic curve.
constexpr double kKappa = 0.5522847498;

constexpr CGColor kWhite{1, 1, 1, 1};

graphics::CGContextRef ctx() { return graphics::UIGraphicsGetCurrentContext(); }

CGPath circle(double cx, double cy, double r) {
    CGPath p;
    p.addEllipseInRect({{cx - r, cy - r}, {2 * r, 2 * r}});
    return p;
}

CGPath line(CGPoint a, CGPoint b) {
    CGPath p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

CGPath polyline(const std::vector<CGPoint>& points, bool closed) {
    CGPath p;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0) p.moveTo(points[i]); else p.lineTo(points[i]);
    }
    if (closed) p.close();
    return p;
}

CGPath rect(CGRect r, double cornerRadius = 0) {
    CGPath p;
    if (cornerRadius > 0) p.addRoundedRect(r, cornerRadius); else p.addRect(r);
    return p;
}

// An ellipse turned by angle (radians, clockwise on screen) about its centre: note heads lean.
CGPath tiltedEllipse(double cx, double cy, double rx, double ry, double angle) {
    const double cs = std::cos(angle), sn = std::sin(angle);
    auto at = [&](double x, double y) { return CGPoint{cx + x * cs - y * sn, cy + x * sn + y * cs}; };
    const double kx = rx * kKappa, ky = ry * kKappa;
    CGPath p;
    p.moveTo(at(rx, 0));
    p.curveTo(at(0, ry), at(rx, ky), at(kx, ry));
    p.curveTo(at(-rx, 0), at(-kx, ry), at(-rx, ky));
    p.curveTo(at(0, -ry), at(-rx, -ky), at(-kx, -ry));
    p.curveTo(at(rx, 0), at(kx, -ry), at(rx, -ky));
    p.close();
    return p;
}

// The upper half of a circle with a flat bottom at cy: a person's shoulders.
CGPath shoulders(double cx, double cy, double r) {
    CGPath p;
    p.moveTo({cx - r, cy});
    p.arc({cx, cy}, r, kPi, 2 * kPi, true);
    p.close();
    return p;
}

CGPath joined(std::initializer_list<CGPath> parts) {
    CGPath all;
    for (const auto& part : parts) all.elements.insert(all.elements.end(), part.elements.begin(), part.elements.end());
    return all;
}

void fill(const CGPath& p, const CGColor& colour, bool evenOdd = false) {
    auto c = ctx();
    CGContextSetFillColorWithColor(c, colour);
    CGContextBeginPath(c);
    CGContextAddPath(c, p);
    if (evenOdd) CGContextEOFillPath(c); else CGContextFillPath(c);
}

void stroke(const CGPath& p, const CGColor& colour, double width) {
    auto c = ctx();
    CGContextSetStrokeColorWithColor(c, colour);
    CGContextSetLineWidth(c, width);
    CGContextSetLineCap(c, graphics::CGLineCap::Round);
    CGContextSetLineJoin(c, graphics::CGLineJoin::Round);
    CGContextBeginPath(c);
    CGContextAddPath(c, p);
    CGContextStrokePath(c);
}

// A closed shape: outlined or solid by the style.
void shape(const CGPath& p, GlyphStyle style, const CGColor& colour) {
    if (style == GlyphStyle::Filled) fill(p, colour); else stroke(p, colour, 1.5);
}

// Lines are never hollow: a selected glyph draws them heavier.
double lineWidth(GlyphStyle style) { return style == GlyphStyle::Filled ? 2.25 : 1.5; }

// Narrows the clip to everything outside p (until the enclosing restore).
void clipOutside(const CGPath& p, CGRect box) {
    auto c = ctx();
    CGContextBeginPath(c);
    CGContextAddRect(c, box);
    CGContextAddPath(c, p);
    CGContextEOClip(c);
}

void drawMusicPlaylist(GlyphStyle style, const CGColor& k) {
    const double w = lineWidth(style);
    for (double y : {8.0, 13.5, 19.0}) stroke(line({3.5, y}, {16.5, y}), k, w);
    stroke(line({3.5, 24.5}, {12.0, 24.5}), k, w);
    shape(tiltedEllipse(21.6, 23.0, 3.6, 2.6, -0.35), style, k);
    CGPath flag;
    flag.moveTo({25.0, 22.2});
    flag.lineTo({25.0, 5.5});
    flag.curveTo({28.5, 12.0}, {25.6, 8.6}, {28.8, 8.8});
    stroke(flag, k, w);
}

void drawUserGroup(GlyphStyle style, const CGColor& k) {
    // The front person, and the same outline grown by a gap that keeps the one behind apart from it.
    auto frontHead = [](double grow) { return circle(12.0, 10.5, 4.5 + grow); };
    auto frontBody = [](double grow) { return shoulders(12.0, 26.5 + grow, 8.5 + grow); };
    auto c = ctx();
    CGContextSaveGState(c);
    const CGRect box{{0, 0}, {30, 30}};
    clipOutside(frontHead(2.0), box);
    clipOutside(frontBody(2.0), box);
    shape(circle(20.5, 8.5, 3.6), style, k);
    shape(shoulders(20.5, 23.5, 7.0), style, k);
    CGContextRestoreGState(c);
    shape(frontHead(0), style, k);
    shape(frontBody(0), style, k);
}

void drawMusicNote(GlyphStyle style, const CGColor& k) {
    const double w = style == GlyphStyle::Filled ? 2.0 : 1.5;
    shape(tiltedEllipse(9.5, 22.5, 3.7, 2.7, -0.35), style, k);
    shape(tiltedEllipse(21.5, 19.5, 3.7, 2.7, -0.35), style, k);
    stroke(line({13.0, 21.7}, {13.0, 8.5}), k, w);
    stroke(line({25.0, 18.7}, {25.0, 5.5}), k, w);
    shape(polyline({{13.0, 7.5}, {25.0, 4.5}, {25.0, 8.5}, {13.0, 11.5}}, true), style, k);
}

void drawInfo(GlyphStyle style, const CGColor& k) {
    const CGPath dot = circle(15.0, 9.0, 1.7);
    const CGPath stem = rect({{13.6, 12.5}, {2.8, 9.5}}, 0.8);
    if (style == GlyphStyle::Filled) {
        // The letter is cut out of the disc.
        fill(joined({circle(15.0, 15.0, 12.75), dot, stem}), k, true);
    } else {
        stroke(circle(15.0, 15.0, 12.0), k, 1.5);
        fill(dot, k);
        fill(stem, k);
    }
}

void drawSearch(GlyphStyle style, const CGColor& k) {
    const bool filled = style == GlyphStyle::Filled;
    stroke(circle(12.5, 12.5, 8.0), k, filled ? 2.5 : 1.5);
    stroke(line({18.6, 18.6}, {26.0, 26.0}), k, filled ? 4.0 : 3.0);
}

void drawFolder(GlyphStyle style, const CGColor& k) {
    const CGPath outline = polyline({{3.5, 24.5}, {3.5, 7.0}, {11.0, 7.0}, {13.5, 9.5}, {26.5, 9.5}, {26.5, 24.5}}, true);
    shape(outline, style, k);
    if (style == GlyphStyle::Outline) stroke(line({3.5, 12.5}, {26.5, 12.5}), k, 1.5);
}

void drawList(GlyphStyle style, const CGColor& k) {
    const bool filled = style == GlyphStyle::Filled;
    for (double y : {8.0, 15.0, 22.0}) {
        if (filled) fill(circle(6.0, y, 2.3), k); else stroke(circle(6.0, y, 1.9), k, 1.2);
        stroke(line({11.0, y}, {26.5, y}), k, filled ? 2.5 : 1.5);
    }
}

// Shared by both cell images, so a row waiting for its artwork looks like one without.
constexpr CGColor kTileFill{0.93, 0.93, 0.93, 1};
constexpr CGColor kTileEdge{0.80, 0.80, 0.80, 1};
constexpr CGColor kTileMark{0.60, 0.60, 0.60, 1};

void drawTile() {
    const CGPath tile = rect({{0.5, 0.5}, {39, 39}}, 6);
    fill(tile, kTileFill);
    stroke(tile, kTileEdge, 1);
}

// A vertical blend from top to bottom, in bands of one point (whole pixels at scales 1 and 2, so the
// bands meet without seams).
void gradientBackground(const CGColor& top, const CGColor& bottom) {
    auto c = ctx();
    constexpr int kBands = 57;
    for (int i = 0; i < kBands; ++i) {
        const double t = static_cast<double>(i) / (kBands - 1);
        CGContextSetRGBFillColor(c, top.red + (bottom.red - top.red) * t, top.green + (bottom.green - top.green) * t,
                                 top.blue + (bottom.blue - top.blue) * t, 1);
        CGContextFillRect(c, {{0, static_cast<double>(i)}, {57, 1}});
    }
}

// A 30-point glyph scaled and placed inside the 57-point icon.
void emblem(Glyph glyph, double scale, double x, double y, const CGColor& colour = kWhite) {
    auto c = ctx();
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, x, y);
    CGContextScaleCTM(c, scale, scale);
    drawGlyph(glyph, GlyphStyle::Filled, colour);
    CGContextRestoreGState(c);
}

void mountainsAndSun(CGRect frame, const CGColor& sun, const CGColor& land) {
    auto c = ctx();
    CGContextSaveGState(c);
    CGContextClipToRect(c, frame);
    const double x0 = frame.origin.x, y0 = frame.origin.y, w = frame.size.width, h = frame.size.height;
    fill(circle(x0 + w * 0.74, y0 + h * 0.26, w * 0.13), sun);
    fill(polyline({{x0, y0 + h},
                   {x0, y0 + h * 0.9},
                   {x0 + w * 0.32, y0 + h * 0.48},
                   {x0 + w * 0.52, y0 + h * 0.72},
                   {x0 + w * 0.68, y0 + h * 0.56},
                   {x0 + w, y0 + h * 0.92},
                   {x0 + w, y0 + h}},
                  true),
         land);
    CGContextRestoreGState(c);
}

// An album sleeve with a picture on it, a record sliding out behind: cover art.
void drawLumarc() {
    gradientBackground({0.27, 0.24, 0.62, 1}, {0.12, 0.10, 0.35, 1});
    constexpr CGColor vinyl{0.07, 0.07, 0.09, 1};
    fill(circle(35.5, 28.5, 16.5), vinyl);
    for (double r : {13.5, 11.0, 8.5}) stroke(circle(35.5, 28.5, r), {0.22, 0.22, 0.27, 1}, 0.6);
    fill(circle(35.5, 28.5, 5.0), {0.96, 0.56, 0.20, 1});
    fill(circle(35.5, 28.5, 1.1), vinyl);
    fill(rect({{9.5, 13.5}, {31, 31}}, 1.5), {0, 0, 0, 0.35});
    fill(rect({{8, 12}, {31, 31}}, 1.5), {0.98, 0.98, 0.96, 1});
    const CGRect picture{{11, 15}, {25, 25}};
    fill(rect(picture), {0.48, 0.72, 0.95, 1});
    mountainsAndSun(picture, {1.0, 0.84, 0.30, 1}, {0.22, 0.58, 0.36, 1});
}

}  // namespace

void drawGlyph(Glyph glyph, GlyphStyle style, const CGColor& colour) {
    if (!ctx()) return;
    switch (glyph) {
        case Glyph::MusicPlaylist: drawMusicPlaylist(style, colour); break;
        case Glyph::UserGroup: drawUserGroup(style, colour); break;
        case Glyph::MusicNote: drawMusicNote(style, colour); break;
        case Glyph::Info: drawInfo(style, colour); break;
        case Glyph::Search: drawSearch(style, colour); break;
        case Glyph::Folder: drawFolder(style, colour); break;
        case Glyph::List: drawList(style, colour); break;
    }
}

void drawQuestionTile() {
    if (!ctx()) return;
    drawTile();
    CGPath hook;
    hook.moveTo({14.5, 15.5});
    hook.arc({20.0, 15.5}, 5.5, kPi, 2.35 * kPi, true);
    hook.lineTo({20.0, 23.0});
    hook.lineTo({20.0, 25.0});
    stroke(hook, kTileMark, 3.0);
    fill(circle(20.0, 30.5, 1.9), kTileMark);
}

void drawCloudDownloadTile() {
    if (!ctx()) return;
    drawTile();
    // Filled one by one: overlapping shapes of one colour make the cloud's outline.
    fill(circle(14.5, 21.5, 5.5), kTileMark);
    fill(circle(21.0, 17.0, 7.0), kTileMark);
    fill(circle(27.0, 21.5, 5.0), kTileMark);
    fill(rect({{14.5, 19.0}, {12.5, 8.0}}), kTileMark);
    stroke(line({21.0, 14.0}, {21.0, 24.5}), kTileFill, 2.2);
    stroke(polyline({{17.0, 21.0}, {21.0, 25.0}, {25.0, 21.0}}, false), kTileFill, 2.2);
}

void drawProductIcon(ProductIcon icon) {
    if (!ctx()) return;
    switch (icon) {
        case ProductIcon::Tamble:
            gradientBackground({0.98, 0.58, 0.18, 1}, {0.86, 0.36, 0.06, 1});
            emblem(Glyph::MusicNote, 1.3, 9.0, 9.0);
            break;
        case ProductIcon::TamblePlus: {
            constexpr CGColor top{0.92, 0.30, 0.25, 1};
            gradientBackground(top, {0.70, 0.12, 0.12, 1});
            emblem(Glyph::MusicNote, 1.2, 6.0, 14.0);
            fill(circle(43.0, 14.0, 8.0), kWhite);
            stroke(line({43.0, 9.5}, {43.0, 18.5}), top, 2.5);
            stroke(line({38.5, 14.0}, {47.5, 14.0}), top, 2.5);
            break;
        }
        case ProductIcon::Orrin:
            gradientBackground({0.62, 0.33, 0.85, 1}, {0.38, 0.14, 0.60, 1});
            stroke(rect({{10.5, 15.0}, {36, 27}}, 3), kWhite, 2.5);
            fill(polyline({{24.0, 22.0}, {35.0, 28.5}, {24.0, 35.0}}, true), kWhite);
            break;
        case ProductIcon::Pellam: {
            gradientBackground({0.20, 0.75, 0.72, 1}, {0.05, 0.50, 0.52, 1});
            const CGRect frame{{11, 14}, {35, 29}};
            stroke(rect(frame, 2), kWhite, 2.5);
            mountainsAndSun({{13, 16}, {31, 25}}, kWhite, kWhite);
            break;
        }
        case ProductIcon::Lumarc:
            drawLumarc();
            break;
        case ProductIcon::Cadro: {
            constexpr CGColor ink{0.10, 0.35, 0.80, 1};
            gradientBackground({0.30, 0.60, 0.98, 1}, ink);
            fill(rect({{15, 9}, {27, 39}}, 2), kWhite);
            for (double y : {16.0, 21.0, 26.0, 31.0}) stroke(line({19.5, y}, {37.5, y}), ink, 2.0);
            stroke(line({19.5, 36.0}, {30.0, 36.0}), ink, 2.0);
            break;
        }
        case ProductIcon::Miltch:
            gradientBackground({0.45, 0.80, 0.30, 1}, {0.20, 0.55, 0.15, 1});
            fill(joined({polyline({{10.0, 28.5}, {22.0, 16.5}, {46.0, 16.5}, {46.0, 40.5}, {22.0, 40.5}}, true),
                         circle(21.0, 28.5, 2.8)}),
                 kWhite, true);
            break;
        case ProductIcon::Brevan:
            gradientBackground({0.45, 0.50, 0.60, 1}, {0.22, 0.26, 0.34, 1});
            stroke(polyline({{14.0, 27.0}, {14.0, 44.0}, {43.0, 44.0}, {43.0, 27.0}}, false), kWhite, 3.0);
            stroke(line({28.5, 35.0}, {28.5, 10.0}), kWhite, 3.0);
            stroke(polyline({{21.5, 17.0}, {28.5, 10.0}, {35.5, 17.0}}, false), kWhite, 3.0);
            break;
    }
}

}  // namespace imagegen
