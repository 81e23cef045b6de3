#pragma once
// A stack of screens under a navigation bar. Only the top screen's view is in the view tree; its view
// is loaded when the navigation controller's own view is (or, later, when it is pushed). Pushing or
// popping while the stack is on screen sends the appearance calls to the screens that come and go; a
// stack change also asks the enclosing tab bar controller to hide or show its bar
// (hidesBottomBarWhenPushed of the top screen). Main thread only.

#include <memory>
#include <vector>

#include "ui/UINavigationBar.h"
#include "ui/UIToolbar.h"
#include "ui/UIViewController.h"

namespace ui {

class UINavigationController;

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewControllerAnimated(UINavigationController& nav,
                                                                   UIViewController& controller, bool animated) {}
    virtual void navigationControllerDidShowViewControllerAnimated(UINavigationController& nav,
                                                                  UIViewController& controller, bool animated) {}
};

class UINavigationController : public UIViewController {
public:
    UINavigationController();
    // initWithRootViewController:
    static std::shared_ptr<UINavigationController> initWithRootViewController(std::shared_ptr<UIViewController> root);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers) {
        setViewControllersAnimated(std::move(controllers), false);
    }
    void setViewControllersAnimated(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated);
    std::shared_ptr<UIViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The top screen, or what it presents.
    std::shared_ptr<UIViewController> visibleViewController() const;

    // Pushing a screen that is already on the stack is refused (logged).
    void pushViewControllerAnimated(const std::shared_ptr<UIViewController>& controller, bool animated);
    // The popped screen; none when only the root is left.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    // The popped screens, bottom first; empty when the root is on top.
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToViewControllerAnimated(const std::shared_ptr<UIViewController>& controller,
                                                                                bool animated);

    std::shared_ptr<UINavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden) { setNavigationBarHiddenAnimated(hidden, false); }
    void setNavigationBarHiddenAnimated(bool hidden, bool animated);

    // The bar at the bottom of the screen, showing the top screen's toolbarItems; hidden until
    // setToolbarHidden(false). While shown, the top screen's view ends above it.
    std::shared_ptr<UIToolbar> toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden) { setToolbarHiddenAnimated(hidden, false); }
    void setToolbarHiddenAnimated(bool hidden, bool animated);
    // Internal: shows the top screen's toolbarItems again (after they changed).
    void syncToolbar();

    std::shared_ptr<UINavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UINavigationControllerDelegate>& d) { delegate_ = d; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) override;

protected:
    std::vector<std::shared_ptr<UIViewController>> visibleChildViewControllers() const override;

private:
    // Replaces the stack, moving the views and sending the appearance calls when on screen.
    void transition(std::vector<std::shared_ptr<UIViewController>> newStack, bool animated);
    void installTopView();
    void layoutContainer();
    void syncBar();
    void installToolbar();
    CGRect contentFrame() const;

    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> bar_;
    std::shared_ptr<UIToolbar> toolbar_;
    std::weak_ptr<UINavigationControllerDelegate> delegate_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
};

}  // namespace ui
