#pragma once
// CGContext: a drawing context over a bitmap, with the Core Graphics operations the system draws with.
// Contexts come from UIGraphicsBeginImageContext(WithOptions) (UIGraphics.h); they are shared
// (CGContextRef) and used by one thread at a time.
//
// Coordinates are UIKit's: the origin at the top left, y growing downwards, one unit one point; the
// context's scale maps points to pixels. Every CGContext... function does nothing (or gives an empty
// result) when handed a null context, as a message to nil does.
//
// Where this knowingly differs from a UIKit-flipped Core Graphics context a caller might expect:
//  - CGContextDrawImage keeps Core Graphics' bottom-up convention: the bitmap's top row lands at the
//    larger y of the rectangle, so in these top-down coordinates an image drawn this way appears upside
//    down unless the caller flips (translate to the rectangle's bottom, scale by (1, -1)).
//    UIImage::drawInRect draws upright.
//  - CGContextGetCTM reports the transform from user space to the bitmap's pixels in y-down device
//    space (it includes the scale, but no flip).

#include <memory>
#include <vector>

#include "graphics/CGColor.h"
#include "graphics/CGGeometry.h"
#include "graphics/CGPath.h"
#include "graphics/GraphicsFwd.h"

namespace graphics {

// Numbered as the phone numbers them.
enum class CGInterpolationQuality { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };
enum class CGPathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };
enum class CGLineCap { Butt = 0, Round = 1, Square = 2 };
enum class CGLineJoin { Miter = 0, Round = 1, Bevel = 2 };

class CGContext {
public:
    // A context over a new transparent (or, when opaque, black) bitmap of the given pixel size, its
    // user space scaled by scale. None when the pixel size is not allowed (CGImage::sizeAllowed).
    // UIGraphicsBeginImageContextWithOptions is the usual way in.
    static CGContextRef createBitmapContext(int pixelWidth, int pixelHeight, CGFloat scale, bool opaque);

    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    int pixelWidth() const;
    int pixelHeight() const;
    CGFloat scale() const;
    bool isOpaque() const;
    // The size in points (pixels / scale).
    CGSize size() const;
    // A copy of the bitmap as it stands (CGBitmapContextCreateImage). None after takeImage.
    CGImageRef makeImage() const;
    // The bitmap as it stands, handed over as the image without copying it (a frame drawn once, then
    // shown). The context is spent: what is drawn into it later is ignored, and makeImage and takeImage
    // give none. REQUIRES: no transparency layer open (its drawing would not be in the image).
    CGImageRef takeImage();

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    explicit CGContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

CGImageRef CGBitmapContextCreateImage(const CGContextRef& c);

// Graphics state: the transform, the clip, colours, line width, alpha, interpolation quality.
void CGContextSaveGState(const CGContextRef& c);
void CGContextRestoreGState(const CGContextRef& c);  // unbalanced restores are ignored

void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty);
void CGContextRotateCTM(const CGContextRef& c, CGFloat radians);  // positive turns clockwise on screen
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy);
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform t);
CGAffineTransform CGContextGetCTM(const CGContextRef& c);

void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColor& color);
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColor& color);
CGColor CGContextGetFillColor(const CGContextRef& c);  // default opaque black
void CGContextSetLineWidth(const CGContextRef& c, CGFloat width);  // default 1
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap);
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join);
// Global alpha applied to everything drawn afterwards (fills, strokes, images, text).
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha);
// The filter for images drawn scaled: None nearest pixel, Low bilinear, Default/Medium Cairo's good
// filter (box-filtered when shrinking), High Cairo's best.
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality q);
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef& c);
void CGContextSetShouldAntialias(const CGContextRef& c, bool antialias);

// Rectangles.
void CGContextFillRect(const CGContextRef& c, CGRect r);
void CGContextFillRects(const CGContextRef& c, const std::vector<CGRect>& rects);
void CGContextStrokeRect(const CGContextRef& c, CGRect r);
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect r, CGFloat width);
// Makes the rectangle transparent (black in an opaque context), ignoring colour and alpha.
void CGContextClearRect(const CGContextRef& c, CGRect r);
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect r);
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect r);

// The current path. Filling, stroking and clipping consume it, as in Core Graphics.
void CGContextBeginPath(const CGContextRef& c);
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y);
// clockwise: 1 clockwise in these top-down coordinates (as seen on screen), 0 anticlockwise.
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise);
void CGContextAddRect(const CGContextRef& c, CGRect r);
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect r);
void CGContextAddPath(const CGContextRef& c, const CGPath& path);
void CGContextClosePath(const CGContextRef& c);
void CGContextFillPath(const CGContextRef& c);
void CGContextEOFillPath(const CGContextRef& c);
void CGContextStrokePath(const CGContextRef& c);
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode);

// Clipping narrows the clip of the current graphics state (until the matching restore).
void CGContextClip(const CGContextRef& c);    // to the current path (non-zero winding)
void CGContextEOClip(const CGContextRef& c);  // to the current path (even-odd)
void CGContextClipToRect(const CGContextRef& c, CGRect r);
CGRect CGContextGetClipBoundingBox(const CGContextRef& c);
// Narrows the clip to leave out the pixels that an opaque fill of any of the rectangles (user space,
// drawn later at the context's present alpha) will paint over whole, so that what is drawn before it
// can skip them. Only pixels wholly inside a rectangle are left out; nothing is when the transform
// turns or skews or the alpha is below 1 (such a fill would not cover them). The path is emptied.
void CGContextClipOutCoveredPixels(const CGContextRef& c, const std::vector<CGRect>& rects);

// Draws the bitmap stretched to the rectangle, its top row at the rectangle's larger y (see above).
void CGContextDrawImage(const CGContextRef& c, CGRect r, const CGImageRef& image);

// Transparency layers: what is drawn between begin and end is composited at once with the context's
// alpha at the time of the begin (how a faded view with subviews is drawn).
void CGContextBeginTransparencyLayer(const CGContextRef& c);
void CGContextEndTransparencyLayer(const CGContextRef& c);

}  // namespace graphics
