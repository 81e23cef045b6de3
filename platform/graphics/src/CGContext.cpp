#include "graphics/CGContext.h"

#include <cmath>
#include <cstring>

#include "CGContextImpl.h"
#include "PixelRuns.h"
#include "graphics/CGImage.h"

namespace graphics {

void CGContext::Impl::setSourceColor(const CGColor& c) const {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * states.back().alpha);
}

cairo_filter_t CGContext::Impl::filter() const {
    switch (states.back().interpolation) {
        case CGInterpolationQuality::None: return CAIRO_FILTER_NEAREST;
        case CGInterpolationQuality::Low: return CAIRO_FILTER_BILINEAR;
        case CGInterpolationQuality::High: return CAIRO_FILTER_BEST;
        case CGInterpolationQuality::Default:
        case CGInterpolationQuality::Medium: break;
    }
    return CAIRO_FILTER_GOOD;
}

cairo_surface_t* surfaceForImage(const CGImage& image) {
    // Cairo only reads a source surface; the cast does not lead to writes.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels()));
    return cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.width(), image.height(),
                                               static_cast<int>(image.bytesPerRow()));
}

CGContext::CGContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CGContext::~CGContext() {
    if (impl_->cr) cairo_destroy(impl_->cr);
    if (impl_->surface) cairo_surface_destroy(impl_->surface);
}

CGContextRef CGContext::createBitmapContext(int pixelWidth, int pixelHeight, CGFloat scale, bool opaque) {
    if (!CGImage::sizeAllowed(pixelWidth, pixelHeight) || !(scale > 0) || !std::isfinite(scale)) return nullptr;
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    // Cairo's rows of 32-bit pixels are as long as the image's: the bitmap is the surface's memory.
    if (cairo_format_stride_for_width(format, pixelWidth) != pixelWidth * 4) return nullptr;
    auto impl = std::make_unique<Impl>();
    // Black, or transparent: RGB24 takes no notice of the top byte until the image is made.
    impl->bitmap = CGImage::createForOverwrite(pixelWidth, pixelHeight, opaque);
    if (!impl->bitmap) return nullptr;
    detail::fillPixels(impl->bitmap->mutablePixels(),
                       static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight), 0);
    impl->surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(impl->bitmap->mutablePixels()),
                                                        format, pixelWidth, pixelHeight, pixelWidth * 4);
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(impl->surface);
        return nullptr;
    }
    impl->cr = cairo_create(impl->surface);
    impl->width = pixelWidth;
    impl->height = pixelHeight;
    impl->scale = scale;
    impl->opaque = opaque;
    cairo_scale(impl->cr, scale, scale);
    return CGContextRef(new CGContext(std::move(impl)));
}

int CGContext::pixelWidth() const { return impl_->width; }
int CGContext::pixelHeight() const { return impl_->height; }
CGFloat CGContext::scale() const { return impl_->scale; }
bool CGContext::isOpaque() const { return impl_->opaque; }
CGSize CGContext::size() const { return {impl_->width / impl_->scale, impl_->height / impl_->scale}; }

CGImageRef CGContext::makeImage() const {
    if (!impl_->bitmap) return nullptr;
    auto image = CGImage::createForOverwrite(impl_->width, impl_->height, impl_->opaque);
    if (!image) return nullptr;
    cairo_surface_flush(impl_->surface);
    const std::size_t count = static_cast<std::size_t>(impl_->width) * static_cast<std::size_t>(impl_->height);
    if (impl_->opaque) {
        detail::copyOpaquePixels(image->mutablePixels(), impl_->bitmap->pixels(), count);
    } else {
        std::memcpy(image->mutablePixels(), impl_->bitmap->pixels(), count * sizeof(std::uint32_t));
    }
    return image;
}

CGImageRef CGContext::takeImage() {
    if (!impl_->bitmap) return nullptr;
    cairo_surface_flush(impl_->surface);
    // A finished surface ignores whatever is drawn later, so the image handed out stays as it is.
    cairo_surface_finish(impl_->surface);
    std::shared_ptr<CGImage> image = std::move(impl_->bitmap);
    impl_->bitmap.reset();
    if (impl_->opaque) {
        detail::copyOpaquePixels(image->mutablePixels(), image->pixels(),
                                 static_cast<std::size_t>(impl_->width) * static_cast<std::size_t>(impl_->height));
    }
    return image;
}

CGImageRef CGBitmapContextCreateImage(const CGContextRef& c) { return c ? c->makeImage() : nullptr; }

// ---- Graphics state ----

void CGContextSaveGState(const CGContextRef& c) {
    if (!c) return;
    auto& im = c->impl();
    auto s = im.state();
    s.layerStart = false;
    im.states.push_back(s);
    cairo_save(im.cr);
}

void CGContextRestoreGState(const CGContextRef& c) {
    if (!c) return;
    auto& im = c->impl();
    if (im.states.size() <= 1 || im.state().layerStart) return;
    im.states.pop_back();
    cairo_restore(im.cr);
}

void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty) {
    if (c) cairo_translate(c->impl().cr, tx, ty);
}
void CGContextRotateCTM(const CGContextRef& c, CGFloat radians) {
    if (c) cairo_rotate(c->impl().cr, radians);
}
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy) {
    // A zero scale would make Cairo's matrix singular and put the context in an error state for good.
    if (c && sx != 0 && sy != 0) cairo_scale(c->impl().cr, sx, sy);
}
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform t) {
    if (!c) return;
    if (t.a * t.d - t.b * t.c == 0) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(c->impl().cr, &m);
}
CGAffineTransform CGContextGetCTM(const CGContextRef& c) {
    if (!c) return CGAffineTransformIdentity;
    cairo_matrix_t m;
    cairo_get_matrix(c->impl().cr, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (c) c->impl().state().fill = {r, g, b, a};
}
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (c) c->impl().state().stroke = {r, g, b, a};
}
void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColor& color) {
    if (c) c->impl().state().fill = color;
}
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColor& color) {
    if (c) c->impl().state().stroke = color;
}
CGColor CGContextGetFillColor(const CGContextRef& c) { return c ? c->impl().state().fill : CGColor{}; }
void CGContextSetLineWidth(const CGContextRef& c, CGFloat width) {
    if (c && width >= 0) cairo_set_line_width(c->impl().cr, width);
}
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap) {
    if (!c) return;
    cairo_set_line_cap(c->impl().cr, cap == CGLineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                     : cap == CGLineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_BUTT);
}
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join) {
    if (!c) return;
    cairo_set_line_join(c->impl().cr, join == CGLineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                      : join == CGLineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_MITER);
}
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha) {
    if (c) c->impl().state().alpha = std::isfinite(alpha) ? std::fmin(1.0, std::fmax(0.0, alpha)) : 1.0;
}
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality q) {
    if (c) c->impl().state().interpolation = q;
}
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef& c) {
    return c ? c->impl().state().interpolation : CGInterpolationQuality::Default;
}
void CGContextSetShouldAntialias(const CGContextRef& c, bool antialias) {
    if (c) cairo_set_antialias(c->impl().cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// ---- Rectangles ----

namespace {
void rectPath(cairo_t* cr, CGRect r) {
    r = CGRectStandardize(r);
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}
void fillCurrent(CGContext::Impl& im, bool evenOdd) {
    im.setFillSource();
    cairo_set_fill_rule(im.cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(im.cr);
}
void strokeCurrent(CGContext::Impl& im) {
    im.setStrokeSource();
    cairo_stroke(im.cr);
}
}  // namespace

void CGContextFillRect(const CGContextRef& c, CGRect r) {
    if (!c) return;
    cairo_new_path(c->impl().cr);
    rectPath(c->impl().cr, r);
    fillCurrent(c->impl(), false);
}
void CGContextFillRects(const CGContextRef& c, const std::vector<CGRect>& rects) {
    if (!c) return;
    cairo_new_path(c->impl().cr);
    for (const auto& r : rects) rectPath(c->impl().cr, r);
    fillCurrent(c->impl(), false);
}
void CGContextStrokeRect(const CGContextRef& c, CGRect r) {
    if (!c) return;
    cairo_new_path(c->impl().cr);
    rectPath(c->impl().cr, r);
    strokeCurrent(c->impl());
}
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect r, CGFloat width) {
    if (!c) return;
    cairo_t* cr = c->impl().cr;
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    cairo_new_path(cr);
    rectPath(cr, r);
    strokeCurrent(c->impl());
    cairo_restore(cr);
}
void CGContextClearRect(const CGContextRef& c, CGRect r) {
    if (!c) return;
    cairo_t* cr = c->impl().cr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr);
    rectPath(cr, r);
    cairo_fill(cr);
    cairo_restore(cr);
}
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect r) {
    if (!c) return;
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, r);
    CGContextFillPath(c);
}
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect r) {
    if (!c) return;
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, r);
    CGContextStrokePath(c);
}

// ---- Paths ----

void CGContextBeginPath(const CGContextRef& c) {
    if (c) cairo_new_path(c->impl().cr);
}
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
    if (c) cairo_move_to(c->impl().cr, x, y);
}
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
    if (!c) return;
    // Core Graphics needs a current point for a line; without one Cairo would start the path here.
    if (cairo_has_current_point(c->impl().cr)) cairo_line_to(c->impl().cr, x, y);
}
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y) {
    if (c && cairo_has_current_point(c->impl().cr)) cairo_curve_to(c->impl().cr, cp1x, cp1y, cp2x, cp2y, x, y);
}
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise) {
    if (!c || !(radius >= 0)) return;
    // Core Graphics' "clockwise" is meant in its own y-up space; in these y-down coordinates the arc
    // runs the other way, so a clockwise arc is one of decreasing angles here.
    if (clockwise) {
        cairo_arc_negative(c->impl().cr, x, y, radius, startAngle, endAngle);
    } else {
        cairo_arc(c->impl().cr, x, y, radius, startAngle, endAngle);
    }
}
void CGContextAddRect(const CGContextRef& c, CGRect r) {
    if (c) rectPath(c->impl().cr, r);
}
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect r) {
    if (!c) return;
    CGPath p;
    p.addEllipseInRect(r);
    CGContextAddPath(c, p);
}
void CGContextAddPath(const CGContextRef& c, const CGPath& path) {
    if (!c) return;
    cairo_t* cr = c->impl().cr;
    for (const auto& e : path.elements) {
        switch (e.kind) {
            case CGPath::Kind::MoveTo: cairo_move_to(cr, e.point.x, e.point.y); break;
            case CGPath::Kind::LineTo:
                if (cairo_has_current_point(cr)) cairo_line_to(cr, e.point.x, e.point.y);
                break;
            case CGPath::Kind::CurveTo:
                if (cairo_has_current_point(cr))
                    cairo_curve_to(cr, e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.point.x, e.point.y);
                break;
            case CGPath::Kind::Arc:
                if (!(e.radius >= 0)) break;
                // The path's "clockwise" is as seen on screen: increasing angles in y-down space.
                if (e.clockwise) {
                    cairo_arc(cr, e.point.x, e.point.y, e.radius, e.startAngle, e.endAngle);
                } else {
                    cairo_arc_negative(cr, e.point.x, e.point.y, e.radius, e.startAngle, e.endAngle);
                }
                break;
            case CGPath::Kind::Close: cairo_close_path(cr); break;
        }
    }
}
void CGContextClosePath(const CGContextRef& c) {
    if (c) cairo_close_path(c->impl().cr);
}
void CGContextFillPath(const CGContextRef& c) {
    if (c) fillCurrent(c->impl(), false);
}
void CGContextEOFillPath(const CGContextRef& c) {
    if (c) fillCurrent(c->impl(), true);
}
void CGContextStrokePath(const CGContextRef& c) {
    if (c) strokeCurrent(c->impl());
}
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode) {
    if (!c) return;
    auto& im = c->impl();
    bool evenOdd = mode == CGPathDrawingMode::EOFill || mode == CGPathDrawingMode::EOFillStroke;
    bool fill = mode != CGPathDrawingMode::Stroke;
    bool stroke = mode == CGPathDrawingMode::Stroke || mode == CGPathDrawingMode::FillStroke ||
                  mode == CGPathDrawingMode::EOFillStroke;
    if (fill) {
        im.setFillSource();
        cairo_set_fill_rule(im.cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        if (stroke) {
            cairo_fill_preserve(im.cr);
        } else {
            cairo_fill(im.cr);
        }
    }
    if (stroke) strokeCurrent(im);
}

// ---- Clipping ----

void CGContextClip(const CGContextRef& c) {
    if (!c) return;
    cairo_set_fill_rule(c->impl().cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(c->impl().cr);
}
void CGContextEOClip(const CGContextRef& c) {
    if (!c) return;
    cairo_set_fill_rule(c->impl().cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(c->impl().cr);
}
void CGContextClipToRect(const CGContextRef& c, CGRect r) {
    if (!c) return;
    cairo_t* cr = c->impl().cr;
    cairo_new_path(cr);
    rectPath(cr, r);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
}
CGRect CGContextGetClipBoundingBox(const CGContextRef& c) {
    if (!c) return CGRectZero;
    double x1, y1, x2, y2;
    cairo_clip_extents(c->impl().cr, &x1, &y1, &x2, &y2);
    return {{x1, y1}, {x2 - x1, y2 - y1}};
}

void CGContextClipOutCoveredPixels(const CGContextRef& c, const std::vector<CGRect>& rects) {
    if (!c || rects.empty()) return;
    auto& im = c->impl();
    if (im.state().alpha < 1) return;
    cairo_t* cr = im.cr;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0) return;
    // Device space is the bitmap's pixels (a transparency layer draws in the same space).
    const cairo_rectangle_int_t all{0, 0, im.width, im.height};
    cairo_region_t* region = cairo_region_create_rectangle(&all);
    bool narrowed = false;
    for (const CGRect& rect : rects) {
        const CGRect r = CGRectStandardize(rect);
        const double xa = m.xx * r.origin.x + m.x0, xb = m.xx * (r.origin.x + r.size.width) + m.x0;
        const double ya = m.yy * r.origin.y + m.y0, yb = m.yy * (r.origin.y + r.size.height) + m.y0;
        // Whole pixels only, rounded inwards: an edge pixel that the fill covers in part keeps what is
        // under it.
        const double left = std::fmax(0.0, std::ceil(std::fmin(xa, xb)));
        const double right = std::fmin(static_cast<double>(im.width), std::floor(std::fmax(xa, xb)));
        const double top = std::fmax(0.0, std::ceil(std::fmin(ya, yb)));
        const double bottom = std::fmin(static_cast<double>(im.height), std::floor(std::fmax(ya, yb)));
        if (!(left < right) || !(top < bottom)) continue;  // also NaN
        const cairo_rectangle_int_t box{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                        static_cast<int>(bottom - top)};
        cairo_region_subtract_rectangle(region, &box);
        narrowed = true;
    }
    if (narrowed) {
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
            cairo_rectangle_int_t box;
            cairo_region_get_rectangle(region, i, &box);
            cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        }
        const cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);  // an empty region clips everything out
        cairo_set_fill_rule(cr, rule);
        cairo_set_matrix(cr, &m);
    }
    cairo_region_destroy(region);
}

// ---- Images ----

void CGContextDrawImage(const CGContextRef& c, CGRect r, const CGImageRef& image) {
    if (!c || !image) return;
    r = CGRectStandardize(r);
    if (r.size.width <= 0 || r.size.height <= 0) return;
    auto& im = c->impl();
    cairo_t* cr = im.cr;
    cairo_surface_t* src = surfaceForImage(*image);
    cairo_save(cr);
    // The bitmap's first row goes to the rectangle's larger y: Core Graphics' bottom-up rows.
    cairo_translate(cr, r.origin.x, r.origin.y + r.size.height);
    cairo_scale(cr, r.size.width / image->width(), -r.size.height / image->height());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
    cairo_pattern_set_filter(pattern, im.filter());
    // Padding keeps the edges sharp when the bitmap is scaled; the clip keeps it inside the rectangle.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, image->width(), image->height());
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, im.state().alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(src);
}

// ---- Transparency layers ----

void CGContextBeginTransparencyLayer(const CGContextRef& c) {
    if (!c) return;
    auto& im = c->impl();
    auto s = im.state();
    s.layerStart = true;
    s.layerAlpha = s.alpha;
    s.alpha = 1;
    im.states.push_back(s);
    cairo_push_group(im.cr);
}

void CGContextEndTransparencyLayer(const CGContextRef& c) {
    if (!c) return;
    auto& im = c->impl();
    bool open = false;
    for (const auto& s : im.states) open = open || s.layerStart;
    if (!open) return;
    while (!im.state().layerStart) {  // saves left open inside the layer
        im.states.pop_back();
        cairo_restore(im.cr);
    }
    CGFloat alpha = im.state().layerAlpha;
    im.states.pop_back();
    cairo_pop_group_to_source(im.cr);
    cairo_paint_with_alpha(im.cr, alpha);
}

}  // namespace graphics
