#include "ui/UITabBarController.h"

#include <algorithm>

#include "graphics/UIColor.h"

#include "ui/UINavigationController.h"
#include "ui/UIView.h"

namespace ui {

UITabBarController::UITabBarController() = default;

std::shared_ptr<UITabBar> UITabBarController::tabBar() {
    if (!bar_) {
        bar_ = std::make_shared<UITabBar>();
        std::weak_ptr<UITabBarController> weak = self<UITabBarController>();
        bar_->setSelectAction([weak](NSInteger index) {
            if (auto tab = weak.lock()) tab->tapTabAtIndex(index);
        });
        syncBar();
    }
    return bar_;
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
    if (selectedIndex_ >= controllers_.size()) return nullptr;
    return controllers_[selectedIndex_];
}

std::vector<std::shared_ptr<UIViewController>> UITabBarController::visibleChildViewControllers() const {
    if (auto s = selectedViewController()) return {s};
    return {};
}

bool UITabBarController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) {
    auto s = selectedViewController();
    return s ? s->shouldAutorotateToInterfaceOrientation(o) : UIViewController::shouldAutorotateToInterfaceOrientation(o);
}

void UITabBarController::syncBar() {
    if (!bar_) return;
    std::vector<std::shared_ptr<UITabBarItem>> items;
    for (auto& c : controllers_) items.push_back(c->tabBarItem());
    bar_->setItems(std::move(items));
    auto s = selectedViewController();
    bar_->setSelectedItem(s ? s->tabBarItem() : nullptr);
}

CGRect UITabBarController::contentFrame() {
    CGRect b = view()->bounds();
    CGFloat bottom = barHiddenByPush_ ? 0 : metrics::kTabBarHeight;
    return {{0, 0}, {b.size.width, std::max<CGFloat>(0, b.size.height - bottom)}};
}

void UITabBarController::loadView() {
    auto container = std::make_shared<UIView>(CGRect{{0, 0}, {320, 460}});
    container->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    container->setBackgroundColor(graphics::UIColor::whiteColor());
    setView(container);
    auto bar = tabBar();
    CGSize s = container->bounds().size;
    bar->setFrame({{0, s.height - metrics::kTabBarHeight}, {s.width, metrics::kTabBarHeight}});
    container->addSubview(bar);
    updateTabBarVisibility();
    bar->setHidden(barHiddenByPush_);
    installSelectedView();
}

void UITabBarController::installSelectedView() {
    if (!isViewLoaded()) return;
    auto s = selectedViewController();
    if (!s) return;
    auto v = s->view();
    v->setFrame(contentFrame());
    v->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    if (v->superview() != view()) view()->insertSubviewBelowSubview(v, tabBar());
}

void UITabBarController::updateTabBarVisibility() {
    bool hide = false;
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(selectedViewController())) {
        auto& stack = nav->viewControllers();
        // The root screen never hides the bar; a pushed one with the flag does.
        for (std::size_t i = 1; i < stack.size(); ++i) hide = hide || stack[i]->hidesBottomBarWhenPushed();
    }
    const bool changed = hide != barHiddenByPush_;
    barHiddenByPush_ = hide;
    if (!isViewLoaded()) return;
    // Only a change in what the pushed screens ask moves the bar, so a screen that hid the bar itself
    // (for example in its viewDidLoad during the push) keeps it hidden.
    if (changed) tabBar()->setHidden(hide);
    if (auto s = selectedViewController(); s && s->isViewLoaded() && s->view()->superview() == view()) {
        s->view()->setFrame(contentFrame());
    }
}

void UITabBarController::select(NSUInteger index) {
    if (index >= controllers_.size() || index == selectedIndex_) {
        selectedIndex_ = std::min<NSUInteger>(index, controllers_.empty() ? 0 : controllers_.size() - 1);
        syncBar();
        return;
    }
    auto keep = self<UITabBarController>();
    auto old = selectedViewController();
    auto next = controllers_[index];
    bool onScreen = isAppearingOrAppeared() && isViewLoaded();
    if (onScreen) {
        next->beginAppearanceTransition(true, false);
        if (old) old->beginAppearanceTransition(false, false);
    }
    if (old && old->isViewLoaded() && old->view()->superview() == view()) old->view()->removeFromSuperview();
    selectedIndex_ = index;
    syncBar();
    updateTabBarVisibility();
    installSelectedView();
    if (onScreen) {
        if (old) old->endAppearanceTransition();
        next->endAppearanceTransition();
    }
}

void UITabBarController::setSelectedIndex(NSUInteger index) {
    if (index >= controllers_.size()) return;
    select(index);
}

void UITabBarController::setSelectedViewController(const std::shared_ptr<UIViewController>& controller) {
    auto it = std::find(controllers_.begin(), controllers_.end(), controller);
    if (it != controllers_.end()) select(static_cast<NSUInteger>(it - controllers_.begin()));
}

void UITabBarController::tapTabAtIndex(NSInteger index) {
    if (index < 0 || index >= static_cast<NSInteger>(controllers_.size())) return;
    auto keep = self<UITabBarController>();
    auto target = controllers_[static_cast<std::size_t>(index)];
    if (auto d = delegate(); d && !d->tabBarControllerShouldSelectViewController(*this, *target)) return;
    if (static_cast<NSUInteger>(index) == selectedIndex_) {
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(target)) nav->popToRootViewControllerAnimated(true);
    } else {
        select(static_cast<NSUInteger>(index));
    }
    if (auto d = delegate()) d->tabBarControllerDidSelectViewController(*this, *target);
}

void UITabBarController::setViewControllersAnimated(std::vector<std::shared_ptr<UIViewController>> controllers, bool) {
    std::erase(controllers, nullptr);
    auto keep = self<UITabBarController>();
    auto old = selectedViewController();
    bool onScreen = isAppearingOrAppeared() && isViewLoaded();
    auto it = std::find(controllers.begin(), controllers.end(), old);
    NSUInteger newIndex = it != controllers.end() ? static_cast<NSUInteger>(it - controllers.begin()) : 0;
    auto next = controllers.empty() ? nullptr : controllers[newIndex];
    if (onScreen && old != next) {
        if (next) next->beginAppearanceTransition(true, false);
        if (old) old->beginAppearanceTransition(false, false);
    }
    if (old && old != next && old->isViewLoaded() && old->view()->superview() == view()) old->view()->removeFromSuperview();
    for (auto& c : controllers_) {
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) c->removeFromParentViewController();
    }
    controllers_ = std::move(controllers);
    for (auto& c : controllers_) addChildViewController(c);
    selectedIndex_ = newIndex;
    syncBar();
    updateTabBarVisibility();
    installSelectedView();
    if (onScreen && old != next) {
        if (old) old->endAppearanceTransition();
        if (next) next->endAppearanceTransition();
    }
}

}  // namespace ui
