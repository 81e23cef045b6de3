#include "ui/CALayer.h"

#include "Draw.h"
#include "graphics/CGPath.h"
#include "ui/UIView.h"

namespace ui {

using namespace graphics;

CGRect CALayer::frame() const { return owner_.frame(); }
CGRect CALayer::bounds() const { return owner_.bounds(); }

namespace {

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
    if (auto bg = view.backgroundColor()) draw::fillRoundedRect(bounds, layer.cornerRadius(), bg);
    CGContextSaveGState(ctx);
    view.drawRect(bounds);
    CGContextRestoreGState(ctx);
    auto subviews = view.subviews();  // drawing must not see the list change under it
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
