#include "ui/UIActivityIndicatorView.h"

#include <cmath>

#include "Draw.h"

namespace ui {

using namespace graphics;

namespace {
CGSize sizeFor(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyle::WhiteLarge ? CGSize{37, 37} : CGSize{20, 20};
}
}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRect{{0, 0}, sizeFor(style)}), style_(style) {
    setOpaque(false);
    setHidden(true);
}

UIActivityIndicatorView::UIActivityIndicatorView(CGRect frame) : UIView(frame), style_(UIActivityIndicatorViewStyle::White) {
    setOpaque(false);
    setHidden(true);
}

void UIActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!animating_) setHidden(hides);
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const { return sizeFor(style_); }

void UIActivityIndicatorView::drawRect(CGRect) {
    CGRect b = bounds();
    UIColorRef color = color_ ? color_ : style_ == UIActivityIndicatorViewStyle::Gray ? UIColor::grayColor() : UIColor::whiteColor();
    CGPoint c{b.size.width / 2, b.size.height / 2};
    CGFloat outer = std::min(b.size.width, b.size.height) / 2;
    CGFloat inner = outer * 0.45;
    CGFloat width = std::max<CGFloat>(2, outer / 5);
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        CGFloat alpha = 0.25 + 0.75 * i / 11.0;
        draw::line({c.x + inner * std::cos(a), c.y + inner * std::sin(a)},
                   {c.x + (outer - width / 2) * std::cos(a), c.y + (outer - width / 2) * std::sin(a)}, width,
                   color->colorWithAlphaComponent(color->alpha() * alpha));
    }
}

}  // namespace ui
