#include "ui/UIGestureRecognizer.h"

#include <cmath>

#include "TouchDispatch.h"
#include "dispatch/Dispatch.h"
#include "dispatch/MainLoop.h"
#include "ui/UIView.h"

namespace ui {

namespace {
CGFloat distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
constexpr CGFloat kTapMovement = 10;
}  // namespace

namespace detail {

namespace {
bool simultaneous(UIGestureRecognizer& a, UIGestureRecognizer& b) {
    if (auto d = a.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b)) return true;
    if (auto d = b.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(b, a)) return true;
    return false;
}
bool active(UIGestureRecognizerState s) {
    return s == UIGestureRecognizerState::Began || s == UIGestureRecognizerState::Changed ||
           s == UIGestureRecognizerState::Ended;
}
}  // namespace

bool recognizerMayRecognize(TouchSequence& sequence, UIGestureRecognizer& recognizer) {
    for (auto& other : sequence.recognizers) {
        if (other.get() == &recognizer) continue;
        if (active(other->state()) && !simultaneous(recognizer, *other)) return false;
    }
    for (auto& other : sequence.recognizers) {
        if (other.get() == &recognizer) continue;
        if (other->state() == UIGestureRecognizerState::Possible && !simultaneous(recognizer, *other)) {
            other->touchesCancelledWithEvent({}, UIEvent(0));
        }
    }
    if (recognizer.cancelsTouchesInView() && !sequence.viewCancelled && sequence.hitView) {
        sequence.viewCancelled = true;
        UITouches touches;
        if (sequence.touch) touches.push_back(sequence.touch);
        sequence.hitView->touchesCancelledWithEvent(touches, UIEvent(sequence.touch ? sequence.touch->timestamp() : 0, touches));
    }
    return true;
}

}  // namespace detail

UIGestureRecognizer::UIGestureRecognizer(Action action) { addTarget(std::move(action)); }

void UIGestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled && (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed)) {
        setState(UIGestureRecognizerState::Cancelled);
    }
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    if (!touch_) return CGPointZero;
    return touch_->locationInView(view);
}

void UIGestureRecognizer::touchesBeganWithEvent(const UITouches& touches, const UIEvent&) {
    if (!touches.empty()) touch_ = touches.front();
}
void UIGestureRecognizer::touchesMovedWithEvent(const UITouches&, const UIEvent&) {}
void UIGestureRecognizer::touchesEndedWithEvent(const UITouches&, const UIEvent&) {}
void UIGestureRecognizer::touchesCancelledWithEvent(const UITouches&, const UIEvent&) {
    if (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Cancelled);
    } else if (state_ == UIGestureRecognizerState::Possible) {
        setState(UIGestureRecognizerState::Failed);
    }
}

void UIGestureRecognizer::reset() {
    state_ = UIGestureRecognizerState::Possible;
    touch_.reset();
    sequence_.reset();
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    using S = UIGestureRecognizerState;
    if (state == S::Began || (state == S::Ended && state_ == S::Possible)) {
        bool allowed = enabled_;
        if (allowed) {
            if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) allowed = false;
        }
        if (allowed && sequence_) {
            allowed = detail::recognizerMayRecognize(*std::static_pointer_cast<detail::TouchSequence>(sequence_), *this);
        }
        if (!allowed) {
            state_ = S::Failed;
            return;
        }
    }
    state_ = state;
    if (state == S::Began || state == S::Changed || state == S::Ended || state == S::Cancelled) {
        auto keep = shared_from_this();
        auto actions = actions_;
        for (auto& action : actions) action(*this);
    }
}

// --- tap

void UITapGestureRecognizer::touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesBeganWithEvent(touches, event);
    if (touch()) start_ = touch()->windowLocation();
}

void UITapGestureRecognizer::touchesMovedWithEvent(const UITouches&, const UIEvent&) {
    if (state() != UIGestureRecognizerState::Possible || !touch()) return;
    if (distance(touch()->windowLocation(), start_) > kTapMovement) setState(UIGestureRecognizerState::Failed);
}

void UITapGestureRecognizer::touchesEndedWithEvent(const UITouches& touches, const UIEvent&) {
    if (state() != UIGestureRecognizerState::Possible || !touch()) return;
    setState(UIGestureRecognizerState::Ended);
}

// --- long press

void UILongPressGestureRecognizer::touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesBeganWithEvent(touches, event);
    if (!touch()) return;
    start_ = touch()->windowLocation();
    unsigned generation = ++generation_;
    if (!dispatch::MainLoop::current()) return;  // no clock to wait on: the press can never be long enough
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    auto delay = static_cast<std::int64_t>(std::llround(minimumPressDuration_ * 1e9));
    dispatch::dispatch_after(dispatch::dispatch_time(dispatch::DISPATCH_TIME_NOW, delay), dispatch::dispatch_get_main_queue(),
                             [weak, generation] {
                                 if (auto self = std::static_pointer_cast<UILongPressGestureRecognizer>(weak.lock())) {
                                     self->pressTimeReached(generation);
                                 }
                             });
}

void UILongPressGestureRecognizer::pressTimeReached(unsigned generation) {
    if (generation != generation_ || state() != UIGestureRecognizerState::Possible || !touch()) return;
    if (touch()->phase() == UITouchPhase::Ended || touch()->phase() == UITouchPhase::Cancelled) return;
    setState(UIGestureRecognizerState::Began);
}

void UILongPressGestureRecognizer::touchesMovedWithEvent(const UITouches&, const UIEvent&) {
    if (!touch()) return;
    if (state() == UIGestureRecognizerState::Possible) {
        if (distance(touch()->windowLocation(), start_) > allowableMovement_) setState(UIGestureRecognizerState::Failed);
    } else if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Changed);
    }
}

void UILongPressGestureRecognizer::touchesEndedWithEvent(const UITouches&, const UIEvent&) {
    if (state() == UIGestureRecognizerState::Began || state() == UIGestureRecognizerState::Changed) {
        setState(UIGestureRecognizerState::Ended);
    } else if (state() == UIGestureRecognizerState::Possible) {
        setState(UIGestureRecognizerState::Failed);
    }
}

void UILongPressGestureRecognizer::touchesCancelledWithEvent(const UITouches& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesCancelledWithEvent(touches, event);
}

void UILongPressGestureRecognizer::reset() {
    ++generation_;
    UIGestureRecognizer::reset();
}

}  // namespace ui
