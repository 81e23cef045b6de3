#include "ui/UISlider.h"

#include <algorithm>

#include "Draw.h"

namespace ui {

using namespace graphics;

namespace {
constexpr CGFloat kThumbRadius = 14;
}

UISlider::UISlider() : UISlider(CGRectZero) {}
UISlider::UISlider(CGRect frame) : UIControl(frame) {}

void UISlider::setValue(float v) { value_ = std::clamp(v, minimum_, std::max(minimum_, maximum_)); }
void UISlider::setMinimumValue(float v) {
    minimum_ = v;
    if (maximum_ < minimum_) maximum_ = minimum_;
    setValue(value_);
}
void UISlider::setMaximumValue(float v) {
    maximum_ = v;
    if (minimum_ > maximum_) minimum_ = maximum_;
    setValue(value_);
}

float UISlider::valueForPoint(CGPoint p) const {
    CGFloat track = bounds().size.width - 2 * kThumbRadius;
    if (track <= 0) return minimum_;
    CGFloat f = std::clamp<CGFloat>((p.x - kThumbRadius) / track, 0, 1);
    return static_cast<float>(minimum_ + f * (maximum_ - minimum_));
}

void UISlider::touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) {
    UIControl::touchesBeganWithEvent(touches, event);
    if (touches.empty()) return;
    setValue(valueForPoint(touches.front()->locationInView(this)));
    if (continuous_) sendActionsForControlEvents(UIControlEvents::ValueChanged);
}

void UISlider::controlTouchMoved(CGPoint p) {
    setValue(valueForPoint(p));
    if (continuous_) sendActionsForControlEvents(UIControlEvents::ValueChanged);
}

void UISlider::controlTouchUpInside(CGPoint p) {
    setValue(valueForPoint(p));
    sendActionsForControlEvents(UIControlEvents::ValueChanged);
}

void UISlider::drawRect(CGRect) {
    CGRect b = bounds();
    CGFloat y = b.size.height / 2;
    CGFloat track = b.size.width - 2 * kThumbRadius;
    CGFloat f = maximum_ > minimum_ ? (value_ - minimum_) / (maximum_ - minimum_) : 0;
    CGFloat x = kThumbRadius + f * track;
    draw::fillRoundedRect({{kThumbRadius, y - 1}, {track, 2}}, 1, draw::rgb(183, 183, 183));
    draw::fillRoundedRect({{kThumbRadius, y - 1}, {x - kThumbRadius, 2}}, 1, draw::tint());
    CGRect thumb{{x - kThumbRadius, y - kThumbRadius}, {2 * kThumbRadius, 2 * kThumbRadius}};
    draw::fillEllipse(thumb, UIColor::whiteColor());
    draw::strokeEllipse(thumb, 0.5, draw::barLine());
}

}  // namespace ui
