#pragma once
// The drawing side of a view: corner radius, clipping to the bounds, border. Every view owns exactly one
// layer for its whole life (UIView::layer()); the layer tree is the view tree, so rendering a layer draws
// its view and everything inside it.
//
// Rendering (renderInContext) draws into a graphics context in the layer's own coordinates: the view's
// background (rounded by cornerRadius), its own content (UIView::drawRect: a label's text, an image
// view's image, a table's visible cells through their subviews, bar titles and buttons), its subviews
// back to front, then the border. Hidden views and views with alpha 0 are skipped; alpha below 1 fades
// the view and what is inside it. Main thread only.

#include <memory>

#include "ui/UIKitTypes.h"

namespace ui {

class UIView;

class CALayer {
public:
    explicit CALayer(UIView& owner) : owner_(owner) {}
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat r) { cornerRadius_ = r; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat w) { borderWidth_ = w; }
    // Default: opaque black, drawn only when borderWidth > 0.
    UIColorRef borderColor() const { return borderColor_; }
    void setBorderColor(UIColorRef c) { borderColor_ = std::move(c); }

    // The view's geometry, seen from the layer.
    CGRect frame() const;
    CGRect bounds() const;
    // Maps this layer's coordinates to its superlayer's (position, bounds origin and transform).
    CGAffineTransform transformToSuperlayer() const;

    // Draws the layer tree into ctx, the layer's bounds origin at the context's current origin.
    void renderInContext(const graphics::CGContextRef& ctx) const;

    UIView& owner() const { return owner_; }

private:
    UIView& owner_;
    CGFloat cornerRadius_ = 0;
    bool masksToBounds_ = false;
    CGFloat borderWidth_ = 0;
    UIColorRef borderColor_;
};

}  // namespace ui
