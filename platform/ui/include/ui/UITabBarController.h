#pragma once
// Screens side by side, one shown at a time, chosen in the tab bar. Only the selected screen's view is
// loaded and in the view tree, so the other tabs load their views when first selected. A tap on a tab
// asks the delegate (tabBarControllerShouldSelectViewController), selects, and tells it
// (tabBarControllerDidSelectViewController); a tap on the tab already selected takes a navigation stack
// back to its root. The bar hides while the selected navigation stack's top screen has
// hidesBottomBarWhenPushed, and the screen then takes the bar's place; hiding the tab bar itself
// (tabBar()->setHidden) leaves the screen's size as it is, as on the phone. Main thread only.

#include <memory>
#include <vector>

#include "ui/UITabBar.h"
#include "ui/UIViewController.h"

namespace ui {

class UITabBarController;

class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(UITabBarController& tabBarController,
                                                            UIViewController& controller) {
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(UITabBarController& tabBarController,
                                                         UIViewController& controller) {}
};

class UITabBarController : public UIViewController {
public:
    UITabBarController();

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return controllers_; }
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers) {
        setViewControllersAnimated(std::move(controllers), false);
    }
    // Keeps the selected screen when it is among the new ones, else selects the first.
    void setViewControllersAnimated(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated);

    NSUInteger selectedIndex() const { return selectedIndex_; }
    // An index out of range is ignored.
    void setSelectedIndex(NSUInteger index);
    std::shared_ptr<UIViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<UIViewController>& controller);

    std::shared_ptr<UITabBar> tabBar();

    std::shared_ptr<UITabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITabBarControllerDelegate>& d) { delegate_ = d; }

    // A tap on tab index, as the tab bar reports it.
    void tapTabAtIndex(NSInteger index);
    // Hides or shows the bar for hidesBottomBarWhenPushed (navigation controllers call it).
    void updateTabBarVisibility();
    bool isTabBarShown() const { return !barHiddenByPush_; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) override;

protected:
    std::vector<std::shared_ptr<UIViewController>> visibleChildViewControllers() const override;

private:
    void select(NSUInteger index);
    void installSelectedView();
    void syncBar();
    CGRect contentFrame();

    std::vector<std::shared_ptr<UIViewController>> controllers_;
    NSUInteger selectedIndex_ = 0;
    std::shared_ptr<UITabBar> bar_;
    std::weak_ptr<UITabBarControllerDelegate> delegate_;
    bool barHiddenByPush_ = false;
};

}  // namespace ui
