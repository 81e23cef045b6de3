#include "ui/UIResponder.h"

#include "ui/UIView.h"

namespace ui {

namespace {
// The one first responder of the process (main thread only).
std::weak_ptr<UIResponder>& firstResponderSlot() {
    static std::weak_ptr<UIResponder> slot;
    return slot;
}
}  // namespace

UIResponder::~UIResponder() = default;

std::shared_ptr<UIResponder> UIResponder::currentFirstResponder() { return firstResponderSlot().lock(); }

bool UIResponder::isFirstResponder() const {
    auto current = firstResponderSlot().lock();
    return current && current.get() == this;
}

bool UIResponder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto current = firstResponderSlot().lock()) {
        if (!current->resignFirstResponder()) return false;
    }
    firstResponderSlot() = weak_from_this();
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    firstResponderSlot().reset();
    return true;
}

void UIResponder::touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) {
    if (auto next = nextResponder()) next->touchesBeganWithEvent(touches, event);
}
void UIResponder::touchesMovedWithEvent(const UITouches& touches, const UIEvent& event) {
    if (auto next = nextResponder()) next->touchesMovedWithEvent(touches, event);
}
void UIResponder::touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) {
    if (auto next = nextResponder()) next->touchesEndedWithEvent(touches, event);
}
void UIResponder::touchesCancelledWithEvent(const UITouches& touches, const UIEvent& event) {
    if (auto next = nextResponder()) next->touchesCancelledWithEvent(touches, event);
}

UITouch::UITouch(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view, CGPoint windowLocation,
                 NSTimeInterval timestamp)
    : window_(std::move(window)), view_(std::move(view)), location_(windowLocation), previous_(windowLocation), timestamp_(timestamp) {}

CGPoint UITouch::locationInView(const UIView* view) const {
    if (!view) return location_;
    return view->convertPointFromView(location_, nullptr);
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    if (!view) return previous_;
    return view->convertPointFromView(previous_, nullptr);
}

void UITouch::update(UITouchPhase phase, CGPoint windowLocation, NSTimeInterval timestamp) {
    previous_ = location_;
    location_ = windowLocation;
    phase_ = phase;
    timestamp_ = timestamp;
}

}  // namespace ui
