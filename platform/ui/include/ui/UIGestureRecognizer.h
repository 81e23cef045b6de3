#pragma once
// Gesture recognizers: attached to a view, they see the touches that begin in that view or in any view
// inside it, before the view itself does. When one recognizes its gesture it sends its actions and, with
// cancelsTouchesInView (the default), the view's own touch handling is cancelled (a recognized long press
// on a table cell does not also select the row). Two recognizers that both want the same touch do not
// both recognize unless one of their delegates allows it
// (gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer).
//
// The touch dispatch (UIWindow::sendEvent) drives recognizers through the touches* operations; timed
// gestures (long press) wait on the main queue's clock, so tests advance that clock instead of sleeping.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "ui/UIResponder.h"

namespace ui {

class UIGestureRecognizer;

enum class UIGestureRecognizerState {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended,
};

// Every operation is optional; the defaults are the phone's answers when the delegate lacks the method.
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer& recognizer,
                                                                                    UIGestureRecognizer& other) {
        return false;
    }
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, UITouch& touch) {
        return true;
    }
};

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;

    UIGestureRecognizer() = default;
    // initWithTarget:action: — see ui::targetAction for a weakly held target.
    explicit UIGestureRecognizer(Action action);
    virtual ~UIGestureRecognizer() = default;
    UIGestureRecognizer(const UIGestureRecognizer&) = delete;
    UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

    // addTarget:action:
    void addTarget(Action action);

    UIGestureRecognizerState state() const { return state_; }
    // The view it is attached to (UIView::addGestureRecognizer), none when detached.
    std::shared_ptr<UIView> view() const { return view_.lock(); }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

    // Held weakly, as on the phone.
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& delegate) { delegate_ = delegate; }

    // Where the gesture is (its touch), in the given view's coordinates; null means the window.
    CGPoint locationInView(const UIView* view) const;
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const { return locationInView(view.get()); }
    NSUInteger numberOfTouches() const { return touch_ ? 1 : 0; }

    // Driven by the touch dispatch; subclasses decide their state here.
    virtual void touchesBeganWithEvent(const UITouches& touches, const UIEvent& event);
    virtual void touchesMovedWithEvent(const UITouches& touches, const UIEvent& event);
    virtual void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event);
    virtual void touchesCancelledWithEvent(const UITouches& touches, const UIEvent& event);
    // Back to Possible once a touch sequence is over.
    virtual void reset();

    // Internal to the toolkit: attachment and the dispatch's bookkeeping.
    void attachToView(const std::shared_ptr<UIView>& view) { view_ = view; }
    void detachFromView() { view_.reset(); }
    void setDispatchSequence(std::shared_ptr<void> sequence) { sequence_ = std::move(sequence); }

protected:
    // Moves to a state; Began, Changed, Ended and Cancelled send the actions. Reaching Began or Ended
    // first asks the delegate (gestureRecognizerShouldBegin) and the dispatch whether this recognizer may
    // take the touch from others; when not, the recognizer fails instead.
    void setState(UIGestureRecognizerState state);
    std::shared_ptr<UITouch> touch() const { return touch_; }

private:
    std::vector<Action> actions_;
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
    std::shared_ptr<UITouch> touch_;
    std::shared_ptr<void> sequence_;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
};

// A single tap: touch-down and touch-up without moving more than 10 points.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    NSUInteger numberOfTapsRequired() const { return 1; }
    NSUInteger numberOfTouchesRequired() const { return 1; }

    void touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesMovedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) override;

private:
    CGPoint start_;
};

// A press held for minimumPressDuration (default 0.5 s) without moving more than allowableMovement
// (default 10 points): Began when the time is up, Changed on each move after that, Ended on touch-up.
// Lifting or moving too far before the time is up fails it. The wait is a delayed task on the main queue.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    NSTimeInterval minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(NSTimeInterval seconds) { minimumPressDuration_ = seconds; }
    CGFloat allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(CGFloat points) { allowableMovement_ = points; }

    void touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesMovedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesCancelledWithEvent(const UITouches& touches, const UIEvent& event) override;
    void reset() override;

private:
    void pressTimeReached(unsigned generation);
    NSTimeInterval minimumPressDuration_ = 0.5;
    CGFloat allowableMovement_ = 10;
    CGPoint start_;
    unsigned generation_ = 0;
};

}  // namespace ui
