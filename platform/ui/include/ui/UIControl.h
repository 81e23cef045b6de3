#pragma once
// Controls: views that send actions for events (a touch-up inside, a value change, editing events).
// Touch handling: touch-down highlights the control and sends TouchDown; touch-up inside sends
// TouchUpInside (after the control's own reaction, such as a switch flipping); a disabled control takes
// no touches. Main thread only.

#include <functional>
#include <vector>

#include "ui/TargetAction.h"
#include "ui/UIView.h"

namespace ui {

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl&)>;

    UIControl();
    explicit UIControl(CGRect frame);

    // addTarget:action:forControlEvents: — ui::targetAction(self, &Screen::method) keeps the target weak.
    void addTargetActionForControlEvents(Action action, UIControlEvents events);
    // removeTarget:action:forControlEvents: with a nil target: drops every action for those events.
    void removeAllTargetsForControlEvents(UIControlEvents events);
    bool hasActionsForControlEvents(UIControlEvents events) const;
    // Sends the actions registered for any of the events, in the order they were added.
    void sendActionsForControlEvents(UIControlEvents events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    UIControlState state() const;

    std::shared_ptr<UIView> hitTestWithEvent(CGPoint point, const UIEvent* event) override;
    void touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesMovedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesCancelledWithEvent(const UITouches& touches, const UIEvent& event) override;

protected:
    // Hooks for subclasses: a touch-up inside the control (before TouchUpInside is sent), and movement.
    virtual void controlTouchUpInside(CGPoint localPoint) {}
    virtual void controlTouchMoved(CGPoint localPoint) {}

private:
    struct Registration {
        Action action;
        UIControlEvents events;
    };
    std::vector<Registration> registrations_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
};

}  // namespace ui
