#include "ui/UIImageView.h"

#include <algorithm>

#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace ui {

using namespace graphics;

UIImageView::UIImageView() : UIImageView(CGRectZero) {}

UIImageView::UIImageView(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

UIImageView::UIImageView(UIImageRef image) : UIImageView(image ? CGRect{{0, 0}, image->size()} : CGRectZero) {
    image_ = std::move(image);
}

CGSize UIImageView::sizeThatFits(CGSize size) const { return image_ ? image_->size() : CGSizeZero; }

CGRect UIImageView::imageRectForContentMode(CGSize img, CGRect b, UIViewContentMode mode) {
    using M = UIViewContentMode;
    if (img.width <= 0 || img.height <= 0) return b;
    switch (mode) {
        case M::ScaleToFill:
        case M::Redraw:
            return b;
        case M::ScaleAspectFit:
        case M::ScaleAspectFill: {
            CGFloat sx = b.size.width / img.width, sy = b.size.height / img.height;
            CGFloat s = mode == M::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            CGSize sz{img.width * s, img.height * s};
            return {{b.origin.x + (b.size.width - sz.width) / 2, b.origin.y + (b.size.height - sz.height) / 2}, sz};
        }
        default:
            break;
    }
    CGFloat x = b.origin.x + (b.size.width - img.width) / 2;
    CGFloat y = b.origin.y + (b.size.height - img.height) / 2;
    if (mode == M::Left || mode == M::TopLeft || mode == M::BottomLeft) x = b.origin.x;
    if (mode == M::Right || mode == M::TopRight || mode == M::BottomRight) x = b.origin.x + b.size.width - img.width;
    if (mode == M::Top || mode == M::TopLeft || mode == M::TopRight) y = b.origin.y;
    if (mode == M::Bottom || mode == M::BottomLeft || mode == M::BottomRight) y = b.origin.y + b.size.height - img.height;
    return {{x, y}, img};
}

void UIImageView::drawRect(CGRect) {
    const UIImageRef& shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    if (!shown) return;
    CGRect r = imageRectForContentMode(shown->size(), bounds(), contentMode());
    auto ctx = UIGraphicsGetCurrentContext();
    bool clip = contentMode() == UIViewContentMode::ScaleAspectFill || contentMode() >= UIViewContentMode::Center;
    if (clip) {
        CGContextSaveGState(ctx);
        CGContextClipToRect(ctx, bounds());
    }
    shown->drawInRect(r);
    if (clip) CGContextRestoreGState(ctx);
}

}  // namespace ui
