#pragma once
// The application's window: the top of a view tree, the screen it is shown on, and the place where
// screens and overlays are layered.
//
// Layout, from back to front: the status bar strip (20 points at the top, drawn by the window); the root
// screen's view, which fills the rest (the application frame); views of screens presented modally, each
// over the same area; a popover with the backdrop that closes it; the alert or action sheet in front.
// Touches reach only the front-most layer that takes them (an alert blocks everything behind it).
//
// A window is hidden until makeKeyAndVisible (or setHidden(false)); then it joins the application's
// windows. Owned through std::shared_ptr (the application delegate keeps it). Main thread only.

#include <memory>

#include "ui/UIView.h"

namespace ui {

class UIScreen;
class UIViewController;

class UIWindow : public UIView {
public:
    // Layers above the root screen's view (back to front).
    enum class Level { Root = 0, Modal = 1, Popover = 2, Alert = 3 };

    UIWindow();
    // initWithFrame: (normally the main screen's bounds).
    explicit UIWindow(CGRect frame);
    ~UIWindow() override;

    std::shared_ptr<UIViewController> rootViewController() const { return root_; }
    // Puts controller's view into the window, sized to the application frame; when the window is visible
    // the old root disappears and the new one appears.
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    void setHidden(bool hidden) override;
    std::shared_ptr<UIScreen> screen() const;

    // The area below the status bar, in window coordinates, where screens are shown.
    CGRect contentFrame() const;
    bool showsStatusBar() const { return showsStatusBar_; }
    void setShowsStatusBar(bool shows);

    // Internal: overlay layers used by presentation, popovers and alerts.
    void addOverlay(const std::shared_ptr<UIView>& view, Level level);
    // The layer a subview of the window stands in (Root for every other view); the front ends tell a
    // modal screen from the root screen by it.
    Level levelOf(const UIView* view) const;

    // --- touch input (EventInjection), one finger at a time, in window coordinates.
    // Began hit-tests and starts a sequence (false when nothing takes the touch, or one is in progress);
    // Moved, Ended and Cancelled continue it (false when none is in progress). Recognizers see each
    // phase before the hit view does; see UIGestureRecognizer.h.
    bool sendTouch(UITouchPhase phase, CGPoint location);
    bool isTouchInProgress() const { return sequence_ != nullptr; }

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    std::shared_ptr<UIResponder> nextResponder() const override;

private:
    void installRootView();

    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<void> sequence_;  // detail::TouchSequence
    std::vector<std::pair<std::weak_ptr<UIView>, Level>> overlays_;
    bool showsStatusBar_ = true;
};

}  // namespace ui
