#include "ui/CALayer.h"

#include <memory>
#include <vector>

#include "Draw.h"
#include "graphics/CGPath.h"
#include "ui/UIView.h"

namespace ui {

using namespace graphics;

CGRect CALayer::frame() const { return owner_.frame(); }
CGRect CALayer::bounds() const { return owner_.bounds(); }

namespace {

// The rectangles (in the superview's coordinates) that these subviews fill with an opaque background
// of their own when drawn: shown, not faded, square-cornered and not turned.
std::vector<CGRect> opaquelyFilled(const std::vector<std::shared_ptr<UIView>>& subviews) {
    std::vector<CGRect> rects;
    for (const auto& sub : subviews) {
        if (sub->isHidden() || sub->alpha() < 1 || sub->layer().cornerRadius() > 0) continue;
        const auto bg = sub->backgroundColor();
        if (!bg || bg->CGColor().alpha < 1) continue;
        const CGAffineTransform t = sub->layer().transformToSuperlayer();
        if (t.b != 0 || t.c != 0) continue;
        rects.push_back(CGRectApplyAffineTransform(sub->bounds(), t));
    }
    return rects;
}

// Draws one view in its own coordinates (the caller has set the context's transform), then its subviews.
void renderView(const CGContextRef& ctx, UIView& view) {
    if (view.isHidden() || view.alpha() <= 0) return;
    const CALayer& layer = view.layer();
    CGRect bounds = view.bounds();
    CGContextSaveGState(ctx);
    bool faded = view.alpha() < 1;
    if (faded) {
        CGContextSetAlpha(ctx, view.alpha());
        CGContextBeginTransparencyLayer(ctx);
        CGContextSetAlpha(ctx, 1);
    }
    if (layer.masksToBounds()) {
        CGPath clip;
        if (layer.cornerRadius() > 0) {
            clip.addRoundedRect(bounds, layer.cornerRadius());
        } else {
            clip.addRect(bounds);
        }
        CGContextBeginPath(ctx);
        CGContextAddPath(ctx, clip);
        CGContextClip(ctx);
    }
    auto subviews = view.subviews();  // drawing must not see the list change under it
    if (auto bg = view.backgroundColor()) {
        // Where subviews paint over the background anyway, it is not filled first.
        const std::vector<CGRect> covered = opaquelyFilled(subviews);
        if (!covered.empty()) {
            CGContextSaveGState(ctx);
            CGContextClipOutCoveredPixels(ctx, covered);
        }
        draw::fillRoundedRect(bounds, layer.cornerRadius(), bg);
        if (!covered.empty()) CGContextRestoreGState(ctx);
    }
    CGContextSaveGState(ctx);
    view.drawRect(bounds);
    CGContextRestoreGState(ctx);
    for (auto& sub : subviews) {
        CGContextSaveGState(ctx);
        CGContextConcatCTM(ctx, sub->layer().transformToSuperlayer());
        renderView(ctx, *sub);
        CGContextRestoreGState(ctx);
    }
    if (layer.borderWidth() > 0) {
        UIColorRef border = layer.borderColor() ? layer.borderColor() : UIColor::blackColor();
        draw::strokeRoundedRect(bounds, layer.cornerRadius(), layer.borderWidth(), border);
    }
    if (faded) CGContextEndTransparencyLayer(ctx);
    CGContextRestoreGState(ctx);
}

}  // namespace

CGAffineTransform CALayer::transformToSuperlayer() const { return owner_.transformToSuperview(); }

void CALayer::renderInContext(const graphics::CGContextRef& ctx) const {
    if (!ctx) return;
    UIGraphicsPushContext(ctx);
    CGContextSaveGState(ctx);
    // The layer's bounds origin lands at the context's origin.
    CGRect b = owner_.bounds();
    CGContextTranslateCTM(ctx, -b.origin.x, -b.origin.y);
    renderView(ctx, owner_);
    CGContextRestoreGState(ctx);
    UIGraphicsPopContext();
}

}  // namespace ui
