/*
 * Loads a controller's view on first use, links controllers into parent and child trees, and shows
 * one controller over another. Appearance is a small state machine: beginAppearanceTransition
 * sends the "will" callback, endAppearanceTransition the "did" callback, and both pass on to the
 * visible children. Presenting and dismissing drive that machine for the screen that comes and the
 * one that goes, and change the window's views between the two halves. The presenter owns what it
 * presents, while the link back is weak.
 */
#include "ui/UIViewController.h"

#include <algorithm>

#include "graphics/UIColor.h"

#include "foundation/NSLog.h"
#include "ui/UIApplication.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"
#include "ui/UIView.h"
#include "ui/UIWindow.h"

namespace ui {

UIViewController::~UIViewController() = default;

std::shared_ptr<UIView> UIViewController::view() {
    // The flag stops recursion: if loadView asks for view(), it gets view_ as it stands, possibly
    // null. viewDidLoad runs after the view is set and the flag cleared, so view() called there
    // just returns it.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        if (!view_) setView(std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame()));
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    // The old view is released only if it still names this controller; another one may have taken
    // it over.
    if (view_ && view_->viewController().get() == this) view_->setViewController(nullptr);
    view_ = std::move(view);
    if (view_) view_->setViewController(self<UIViewController>());
}

void UIViewController::loadView() {
    auto v = std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame());
    v->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    v->setBackgroundColor(graphics::UIColor::whiteColor());
    setView(v);
}

UIInterfaceOrientation UIViewController::interfaceOrientation() const {
    return UIApplication::sharedApplication()->statusBarOrientation();
}

void UIViewController::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    // Items not made yet need no update, as they take title_ when they are first asked for.
    if (navigationItem_) navigationItem_->setTitle(title_);
    if (tabBarItem_) tabBarItem_->setTitle(title_);
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<UINavigationItem>(title_);
    return navigationItem_;
}

std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = UITabBarItem::initWithTitleImageTag(title_, nullptr, 0);
    return tabBarItem_;
}

void UIViewController::setToolbarItemsAnimated(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    std::erase(items, nullptr);
    toolbarItems_ = std::move(items);
    // The toolbar shows the top controller's items, so a controller further down the stack just
    // stores its own.
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(parentViewController());
        nav && nav->topViewController().get() == this) {
        nav->syncToolbar();
    }
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // The search starts at this controller but passes over it, so a navigation controller asking
    // gets an outer one, or null.
    for (auto c = std::const_pointer_cast<UIViewController>(self<UIViewController>()); c;) {
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) {
            if (nav.get() != this) return nav;
        }
        c = c->parentViewController();
    }
    return nullptr;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
    for (auto c = std::const_pointer_cast<UIViewController>(self<UIViewController>()); c;) {
        if (auto tab = std::dynamic_pointer_cast<UITabBarController>(c)) {
            if (tab.get() != this) return tab;
        }
        c = c->parentViewController();
    }
    return nullptr;
}

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) return;
    auto me = self<UIViewController>();
    if (child->parentViewController() == me) return;
    // Leaves the old parent first, so a controller is listed under one parent at a time.
    // didMoveToParentViewController is not sent from here, unlike on removal.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(me);
    children_.push_back(child);
    child->parent_ = me;
}

void UIViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    // The parent's list may hold the last reference, and the callback below still needs this
    // object.
    auto keep = self<UIViewController>();
    std::erase(parent->children_, keep);
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
    // Looks at view_ rather than view(), so walking the responder chain does not load a view.
    if (view_) {
        if (auto super = view_->superview()) return super;
    }
    if (auto parent = parentViewController()) return parent;
    return presentingViewController();
}

// --- appearance

void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A repeated call is ignored, so the callbacks are not doubled. Reversing halfway is
        // allowed: from Appearing, a call with false goes straight to viewWillDisappear.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        appearance_ = Appearance::Appearing;
        pendingAnimated_ = animated;
        // Forces the load here so that viewDidLoad comes before viewWillAppear.
        view();
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        pendingAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& child : visibleChildViewControllers()) child->beginAppearanceTransition(appearing, animated);
}

void UIViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(pendingAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(pendingAnimated_);
    } else {
        // No transition is open, so the children are not told either.
        return;
    }
    for (auto& child : visibleChildViewControllers()) child->endAppearanceTransition();
}

// --- presentation

void UIViewController::presentViewControllerAnimatedCompletion(const std::shared_ptr<UIViewController>& controller,
                                                               bool animated, const std::function<void()>& completion) {
    if (!controller) return;
    if (presented_) {
        foundation::NSLog("Warning: Attempt to present a view controller on one which is already presenting");
        return;
    }
    // Tests isViewLoaded first, so a refused presentation does not load the view as a side effect.
    std::shared_ptr<UIWindow> window = isViewLoaded() ? view_->window() : nullptr;
    if (!window) {
        foundation::NSLog("Warning: Attempt to present a view controller whose presenter's view is not in the window hierarchy!");
        return;
    }
    auto me = self<UIViewController>();
    presented_ = controller;
    controller->presenting_ = me;
    // What the presented screen covers disappears: the window's root and everything presented so far.
    std::shared_ptr<UIViewController> covered = window->rootViewController();
    while (covered && covered->presented_ && covered->presented_ != controller) covered = covered->presented_;
    if (covered == controller) covered = nullptr;
    // The newcomer gets viewWillAppear before its view has joined the window; the covered screen
    // finishes disappearing before the newcomer gets viewDidAppear.
    controller->beginAppearanceTransition(true, animated);
    if (covered) covered->beginAppearanceTransition(false, animated);
    auto v = controller->view();
    v->setFrame(window->contentFrame());
    v->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    window->addOverlay(v, UIWindow::Level::Modal);
    if (covered) covered->endAppearanceTransition();
    controller->endAppearanceTransition();
    // Runs before this method returns, whether animated or not.
    if (completion) completion();
}

void UIViewController::dismissPresented(bool animated, const std::function<void()>& completion) {
    // This copy keeps the controller alive after presented_ is cleared below.
    auto controller = presented_;
    if (!controller) {
        if (completion) completion();
        return;
    }
    // Everything presented above goes first, without its own completion.
    if (controller->presented_) controller->dismissPresented(animated, nullptr);
    auto me = self<UIViewController>();
    std::shared_ptr<UIWindow> window = controller->isViewLoaded() ? controller->view()->window() : nullptr;
    // The screen uncovered is this one's top: the window root when this one is the root, else this one.
    std::shared_ptr<UIViewController> uncovered = me;
    // If R shows A and A shows B, dismissing from R first removes B with A as the screen
    // uncovered, as A has a presenter; then A goes and the window's root is uncovered.
    if (window && window->rootViewController() && !presentingViewController()) uncovered = window->rootViewController();
    controller->beginAppearanceTransition(false, animated);
    uncovered->beginAppearanceTransition(true, animated);
    if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
    // Both links are cleared before the "did" callbacks, so viewDidAppear on the presenter can
    // present again without being refused.
    presented_.reset();
    controller->presenting_.reset();
    uncovered->endAppearanceTransition();
    controller->endAppearanceTransition();
    if (completion) completion();
}

void UIViewController::dismissViewControllerAnimatedCompletion(bool animated, std::function<void()> completion) {
    // What this controller presents goes first; if it presents nothing, it is itself dismissed
    // through its presenter.
    if (presented_) {
        dismissPresented(animated, std::move(completion));
        return;
    }
    // A screen inside a presented container (a navigation controller) dismisses that container.
    if (auto presenting = presentingViewController()) {
        presenting->dismissPresented(animated, std::move(completion));
        return;
    }
    if (completion) completion();
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    if (auto presenting = presenting_.lock()) return presenting;
    // A child has no presenter of its own, so the nearest presented ancestor answers for it.
    for (auto parent = parentViewController(); parent; parent = parent->parentViewController()) {
        if (auto presenting = parent->presenting_.lock()) return presenting;
    }
    return nullptr;
}

}  // namespace ui
