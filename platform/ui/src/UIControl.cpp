#include "ui/UIControl.h"

#include <algorithm>

namespace ui {

UIControl::UIControl() : UIControl(CGRectZero) {}
UIControl::UIControl(CGRect frame) : UIView(frame) { setOpaque(false); }

void UIControl::addTargetActionForControlEvents(Action action, UIControlEvents events) {
    if (!action) return;
    registrations_.push_back({std::move(action), events});
}

void UIControl::removeAllTargetsForControlEvents(UIControlEvents events) {
    for (auto& r : registrations_) r.events = r.events & ~events;
    std::erase_if(registrations_, [](const Registration& r) { return !any(r.events); });
}

bool UIControl::hasActionsForControlEvents(UIControlEvents events) const {
    return std::any_of(registrations_.begin(), registrations_.end(),
                       [&](const Registration& r) { return any(r.events & events); });
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
    // An action may add or remove registrations, or drop the last reference to this control.
    auto keep = self<UIControl>();
    auto registrations = registrations_;
    for (auto& r : registrations) {
        if (any(r.events & events)) r.action(*this);
    }
}

UIControlState UIControl::state() const {
    UIControlState s = UIControlState::Normal;
    if (highlighted_) s |= UIControlState::Highlighted;
    if (!enabled_) s |= UIControlState::Disabled;
    if (selected_) s |= UIControlState::Selected;
    return s;
}

std::shared_ptr<UIView> UIControl::hitTestWithEvent(CGPoint point, const UIEvent* event) {
    if (!enabled_) {
        // A disabled control swallows nothing: the touch goes to what is behind it.
        return nullptr;
    }
    return UIView::hitTestWithEvent(point, event);
}

void UIControl::touchesBeganWithEvent(const UITouches& touches, const UIEvent&) {
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEvents::TouchDown);
}

void UIControl::touchesMovedWithEvent(const UITouches& touches, const UIEvent&) {
    if (!tracking_ || touches.empty()) return;
    CGPoint p = touches.front()->locationInView(this);
    setHighlighted(pointInsideWithEvent(p, nullptr));
    controlTouchMoved(p);
}

void UIControl::touchesEndedWithEvent(const UITouches& touches, const UIEvent&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    if (touches.empty()) return;
    CGPoint p = touches.front()->locationInView(this);
    auto keep = self<UIControl>();
    if (pointInsideWithEvent(p, nullptr)) {
        controlTouchUpInside(p);
        sendActionsForControlEvents(UIControlEvents::TouchUpInside);
    } else {
        sendActionsForControlEvents(UIControlEvents::TouchUpOutside);
    }
}

void UIControl::touchesCancelledWithEvent(const UITouches&, const UIEvent&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEvents::TouchCancel);
}

}  // namespace ui
