#include "ui/UINavigationController.h"

#include <algorithm>

#include "graphics/UIColor.h"

#include "foundation/NSLog.h"
#include "ui/UITabBarController.h"
#include "ui/UIView.h"

namespace ui {

UINavigationController::UINavigationController() = default;

std::shared_ptr<UINavigationController> UINavigationController::initWithRootViewController(std::shared_ptr<UIViewController> root) {
    auto nav = std::make_shared<UINavigationController>();
    if (root) nav->setViewControllersAnimated({std::move(root)}, false);
    return nav;
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<UINavigationBar>();
        std::weak_ptr<UINavigationController> weak = self<UINavigationController>();
        bar_->setBackAction([weak] {
            if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
        });
        syncBar();
    }
    return bar_;
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    auto v = top;
    while (v->presentedViewController()) v = v->presentedViewController();
    return v;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::visibleChildViewControllers() const {
    if (stack_.empty()) return {};
    return {stack_.back()};
}

bool UINavigationController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) {
    auto top = topViewController();
    return top ? top->shouldAutorotateToInterfaceOrientation(o) : UIViewController::shouldAutorotateToInterfaceOrientation(o);
}

CGRect UINavigationController::contentFrame() const {
    CGRect b = const_cast<UINavigationController*>(this)->view()->bounds();
    CGFloat top = barHidden_ ? 0 : metrics::kNavigationBarHeight;
    CGFloat bottom = toolbarHidden_ ? 0 : UIToolbar::kHeight;
    return {{0, top}, {b.size.width, std::max<CGFloat>(0, b.size.height - top - bottom)}};
}

std::shared_ptr<UIToolbar> UINavigationController::toolbar() {
    if (!toolbar_) {
        toolbar_ = std::make_shared<UIToolbar>();
        toolbar_->setHidden(toolbarHidden_);
        syncToolbar();
        installToolbar();
    }
    return toolbar_;
}

// The toolbar joins the container once it exists (a stack that never shows one keeps its view tree as
// it was), over the top screen's view.
void UINavigationController::installToolbar() {
    if (!toolbar_ || !isViewLoaded()) return;
    CGRect b = view()->bounds();
    toolbar_->setFrame({{0, b.size.height - UIToolbar::kHeight}, {b.size.width, UIToolbar::kHeight}});
    toolbar_->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleTopMargin);
    toolbar_->setHidden(toolbarHidden_);
    if (toolbar_->superview() != view()) view()->addSubview(toolbar_);
}

void UINavigationController::setToolbarHiddenAnimated(bool hidden, bool) {
    toolbarHidden_ = hidden;
    if (!hidden) toolbar();
    if (toolbar_) toolbar_->setHidden(hidden);
    layoutContainer();
}

void UINavigationController::syncToolbar() {
    if (!toolbar_) return;
    auto top = topViewController();
    toolbar_->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<UIBarButtonItem>>{});
}

void UINavigationController::loadView() {
    auto container = std::make_shared<UIView>(CGRect{{0, 0}, {320, 460}});
    container->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    container->setBackgroundColor(graphics::UIColor::whiteColor());
    setView(container);
    auto bar = navigationBar();
    bar->setFrame({{0, 0}, {container->bounds().size.width, metrics::kNavigationBarHeight}});
    bar->setHidden(barHidden_);
    container->addSubview(bar);
    installTopView();
    installToolbar();
}

void UINavigationController::installTopView() {
    if (!isViewLoaded()) return;
    auto top = topViewController();
    if (!top) return;
    auto v = top->view();
    v->setFrame(contentFrame());
    v->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    if (v->superview() != view()) view()->insertSubviewBelowSubview(v, navigationBar());
}

void UINavigationController::layoutContainer() {
    if (!isViewLoaded()) return;
    auto bar = navigationBar();
    bar->setHidden(barHidden_);
    bar->setFrame({{0, 0}, {view()->bounds().size.width, metrics::kNavigationBarHeight}});
    if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrame());
    installToolbar();
}

void UINavigationController::setNavigationBarHiddenAnimated(bool hidden, bool) {
    barHidden_ = hidden;
    layoutContainer();
}

void UINavigationController::syncBar() {
    if (!bar_) return;
    std::vector<std::shared_ptr<UINavigationItem>> items;
    for (auto& c : stack_) items.push_back(c->navigationItem());
    bar_->setItems(std::move(items));
}

void UINavigationController::transition(std::vector<std::shared_ptr<UIViewController>> newStack, bool animated) {
    auto keep = self<UINavigationController>();
    auto oldTop = topViewController();
    auto newTop = newStack.empty() ? nullptr : newStack.back();
    // Screens leaving the stack leave this controller; new ones join it.
    for (auto& c : stack_) {
        if (std::find(newStack.begin(), newStack.end(), c) == newStack.end()) {
            c->willMoveToParentViewController(nullptr);
        }
    }
    auto oldStack = stack_;
    stack_ = std::move(newStack);
    for (auto& c : stack_) {
        if (c->parentViewController().get() != this) {
            c->removeFromParentViewController();
            addChildViewController(c);
        }
    }
    bool onScreen = isAppearingOrAppeared() && isViewLoaded();
    if (oldTop != newTop) {
        if (auto d = delegate(); d && newTop) d->navigationControllerWillShowViewControllerAnimated(*this, *newTop, animated);
        if (onScreen) {
            if (newTop) newTop->beginAppearanceTransition(true, animated);
            if (oldTop) oldTop->beginAppearanceTransition(false, animated);
        }
        if (oldTop && oldTop->isViewLoaded() && oldTop->view()->superview() == view()) oldTop->view()->removeFromSuperview();
        installTopView();
        if (onScreen) {
            if (oldTop) oldTop->endAppearanceTransition();
            if (newTop) newTop->endAppearanceTransition();
        }
    }
    for (auto& c : oldStack) {
        if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) c->removeFromParentViewController();
    }
    syncBar();
    syncToolbar();
    if (auto tab = tabBarController()) tab->updateTabBarVisibility();
    if (oldTop != newTop) {
        if (auto d = delegate(); d && newTop) d->navigationControllerDidShowViewControllerAnimated(*this, *newTop, animated);
    }
}

void UINavigationController::setViewControllersAnimated(std::vector<std::shared_ptr<UIViewController>> controllers,
                                                        bool animated) {
    std::erase(controllers, nullptr);
    transition(std::move(controllers), animated);
}

void UINavigationController::pushViewControllerAnimated(const std::shared_ptr<UIViewController>& controller, bool animated) {
    if (!controller) return;
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        foundation::NSLog("Pushing the same view controller instance more than once is not supported");
        return;
    }
    auto s = stack_;
    s.push_back(controller);
    transition(std::move(s), animated);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    auto s = stack_;
    s.pop_back();
    transition(std::move(s), animated);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return {};
    return popToViewControllerAnimated(stack_.front(), animated);
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewControllerAnimated(
    const std::shared_ptr<UIViewController>& controller, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end()) return {};
    std::vector<std::shared_ptr<UIViewController>> popped(it + 1, stack_.end());
    if (popped.empty()) return {};
    transition(std::vector<std::shared_ptr<UIViewController>>(stack_.begin(), it + 1), animated);
    return popped;
}

}  // namespace ui
