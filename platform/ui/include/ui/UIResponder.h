#pragma once
// The base of everything that takes part in event handling: views, view controllers, the application and
// its delegate. Touches that a responder does not handle go up its chain (nextResponder): a view's
// controller when it is the controller's root view, else its superview; a controller's view's superview;
// the window's next responder is the application.
//
// Owned through std::shared_ptr (shared_from_this is used for weak references to self); create with
// std::make_shared. Main thread only.

#include <memory>
#include <vector>

#include "ui/UIKitTypes.h"

namespace ui {

class UIView;
class UIWindow;
class UIEvent;
class UITouch;

using UITouches = std::vector<std::shared_ptr<UITouch>>;

class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    UIResponder() = default;
    UIResponder(const UIResponder&) = delete;
    UIResponder& operator=(const UIResponder&) = delete;
    virtual ~UIResponder();

    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

    // First responder: at most one in the process (the text field being typed into). becomeFirstResponder
    // asks the current one to resign first; it fails when this responder cannot become first responder.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<UIResponder> currentFirstResponder();

    // Touch handling. The defaults pass the touches on to nextResponder().
    virtual void touchesBeganWithEvent(const UITouches& touches, const UIEvent& event);
    virtual void touchesMovedWithEvent(const UITouches& touches, const UIEvent& event);
    virtual void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event);
    virtual void touchesCancelledWithEvent(const UITouches& touches, const UIEvent& event);

    // shared_from_this() as the caller's class. REQUIRES: this object is owned by a shared_ptr and is a T.
    template <class T>
    std::shared_ptr<T> self() {
        return std::static_pointer_cast<T>(shared_from_this());
    }
    template <class T>
    std::shared_ptr<const T> self() const {
        return std::static_pointer_cast<const T>(shared_from_this());
    }
};

enum class UITouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

// One finger on the screen, from touch-down to touch-up. Locations are kept in window coordinates.
class UITouch {
public:
    UITouch(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<UIView>& view, CGPoint windowLocation,
            NSTimeInterval timestamp);

    UITouchPhase phase() const { return phase_; }
    NSTimeInterval timestamp() const { return timestamp_; }
    NSInteger tapCount() const { return 1; }
    // The view the touch began in (the hit-test result), and its window.
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    // Location in the given view's coordinates; a null view means the window.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const { return locationInView(view.get()); }
    CGPoint previousLocationInView(const std::shared_ptr<UIView>& view) const {
        return previousLocationInView(view.get());
    }
    CGPoint windowLocation() const { return location_; }

    // Driven by the event dispatch.
    void update(UITouchPhase phase, CGPoint windowLocation, NSTimeInterval timestamp);

private:
    std::weak_ptr<UIWindow> window_;
    std::weak_ptr<UIView> view_;
    CGPoint location_;
    CGPoint previous_;
    NSTimeInterval timestamp_;
    UITouchPhase phase_ = UITouchPhase::Began;
};

class UIEvent {
public:
    explicit UIEvent(NSTimeInterval timestamp, UITouches touches = {})
        : timestamp_(timestamp), touches_(std::move(touches)) {}
    NSTimeInterval timestamp() const { return timestamp_; }
    const UITouches& allTouches() const { return touches_; }

private:
    NSTimeInterval timestamp_;
    UITouches touches_;
};

}  // namespace ui
