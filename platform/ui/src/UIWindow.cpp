#include "ui/UIWindow.h"

#include <algorithm>

#include "Draw.h"
#include "TouchDispatch.h"
#include "dispatch/MainLoop.h"
#include "ui/UIApplication.h"
#include "ui/UIControl.h"
#include "ui/UIScreen.h"
#include "ui/UIViewController.h"

namespace ui {

using namespace graphics;

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen()->bounds()) {}

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    UIView::setHidden(true);
    setBackgroundColor(UIColor::blackColor());
}

UIWindow::~UIWindow() {
    if (auto app = UIApplication::existingApplication()) app->windowDidBecomeHidden(this);
}

std::shared_ptr<UIScreen> UIWindow::screen() const { return UIScreen::mainScreen(); }

CGRect UIWindow::contentFrame() const {
    CGRect b = bounds();
    CGFloat top = showsStatusBar_ ? metrics::kStatusBarHeight : 0;
    return {{0, top}, {b.size.width, std::max<CGFloat>(0, b.size.height - top)}};
}

void UIWindow::setShowsStatusBar(bool shows) {
    showsStatusBar_ = shows;
    layoutSubviews();
}

void UIWindow::installRootView() {
    if (!root_) return;
    auto view = root_->view();
    view->setFrame(contentFrame());
    view->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    if (view->superview().get() != this) insertSubviewAtIndex(view, 0);
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == root_) return;
    bool visible = !isHidden();
    auto old = root_;
    if (visible && old) old->beginAppearanceTransition(false, false);
    if (visible && controller) controller->beginAppearanceTransition(true, false);
    if (old && old->isViewLoaded() && old->view()->superview().get() == this) old->view()->removeFromSuperview();
    root_ = std::move(controller);
    installRootView();
    if (visible && old) old->endAppearanceTransition();
    if (visible && root_) root_->endAppearanceTransition();
}

void UIWindow::setHidden(bool hidden) {
    if (hidden == isHidden()) return;
    auto app = UIApplication::sharedApplication();
    if (!hidden) {
        if (root_) root_->beginAppearanceTransition(true, false);
        UIView::setHidden(false);
        installRootView();
        app->windowDidBecomeVisible(self<UIWindow>());
        if (root_) root_->endAppearanceTransition();
    } else {
        if (root_) root_->beginAppearanceTransition(false, false);
        UIView::setHidden(true);
        app->windowDidBecomeHidden(this);
        if (root_) root_->endAppearanceTransition();
    }
}

void UIWindow::makeKeyWindow() { UIApplication::sharedApplication()->setKeyWindow(self<UIWindow>()); }

void UIWindow::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow().get() == this; }

UIWindow::Level UIWindow::levelOf(const UIView* view) const {
    for (auto& [weak, level] : overlays_) {
        if (weak.lock().get() == view) return level;
    }
    return Level::Root;
}

void UIWindow::addOverlay(const std::shared_ptr<UIView>& view, Level level) {
    std::erase_if(overlays_, [&](auto& entry) {
        auto v = entry.first.lock();
        return !v || v == view || v->superview().get() != this;
    });
    overlays_.emplace_back(view, level);
    if (view->superview().get() == this) view->removeFromSuperview();
    NSInteger index = 0;
    for (auto& sub : subviews()) {
        if (static_cast<int>(levelOf(sub.get())) <= static_cast<int>(level)) ++index;
    }
    // levelOf(view) is already `level`, but view is no longer a subview, so it was not counted.
    insertSubviewAtIndex(view, index);
}

void UIWindow::layoutSubviews() {
    if (root_ && root_->isViewLoaded() && root_->view()->superview().get() == this) root_->view()->setFrame(contentFrame());
}

void UIWindow::drawRect(CGRect) {
    if (!showsStatusBar_) return;
    CGRect bar{{0, 0}, {bounds().size.width, metrics::kStatusBarHeight}};
    draw::fillRect(bar, UIColor::blackColor());
    draw::textLine("9:41 AM", bar, UIFont::boldSystemFontOfSize(12), UIColor::whiteColor(), NSTextAlignment::Center);
}

std::shared_ptr<UIResponder> UIWindow::nextResponder() const { return UIApplication::sharedApplication(); }

// --- touches

namespace {
NSTimeInterval now() {
    auto* loop = dispatch::MainLoop::current();
    if (!loop) return 0;
    return std::chrono::duration<double>(loop->clock().now()).count();
}
}  // namespace

bool UIWindow::sendTouch(UITouchPhase phase, CGPoint location) {
    auto keep = self<UIWindow>();
    NSTimeInterval t = now();
    if (phase == UITouchPhase::Began) {
        if (sequence_) return false;
        auto hit = hitTestWithEvent(location, nullptr);
        if (!hit) return false;
        auto seq = std::make_shared<detail::TouchSequence>();
        seq->touch = std::make_shared<UITouch>(keep, hit, location, t);
        seq->hitView = hit;
        // A control's own tap wins over tap recognizers of the views around it (as on the phone).
        bool hitIsControl = dynamic_cast<UIControl*>(hit.get()) != nullptr;
        for (auto v = hit; v; v = v->superview()) {
            for (auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled()) continue;
                if (hitIsControl && v != hit && dynamic_cast<UITapGestureRecognizer*>(r.get())) continue;
                if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *seq->touch)) continue;
                seq->recognizers.push_back(r);
            }
        }
        sequence_ = seq;
        UITouches touches{seq->touch};
        UIEvent event(t, touches);
        for (auto& r : seq->recognizers) {
            r->setDispatchSequence(seq);
            r->touchesBeganWithEvent(touches, event);
        }
        if (!seq->viewCancelled) hit->touchesBeganWithEvent(touches, event);
        return true;
    }
    if (!sequence_) return false;
    auto seq = std::static_pointer_cast<detail::TouchSequence>(sequence_);
    seq->touch->update(phase, location, t);
    UITouches touches{seq->touch};
    UIEvent event(t, touches);
    auto live = [](const std::shared_ptr<UIGestureRecognizer>& r) {
        auto s = r->state();
        return s != UIGestureRecognizerState::Failed && s != UIGestureRecognizerState::Cancelled &&
               s != UIGestureRecognizerState::Ended;
    };
    switch (phase) {
        case UITouchPhase::Moved:
        case UITouchPhase::Stationary:
            for (auto& r : seq->recognizers) {
                if (live(r)) r->touchesMovedWithEvent(touches, event);
            }
            if (!seq->viewCancelled) seq->hitView->touchesMovedWithEvent(touches, event);
            return true;
        case UITouchPhase::Ended:
        case UITouchPhase::Cancelled:
            for (auto& r : seq->recognizers) {
                if (!live(r)) continue;
                if (phase == UITouchPhase::Ended) r->touchesEndedWithEvent(touches, event);
                else r->touchesCancelledWithEvent(touches, event);
            }
            if (!seq->viewCancelled) {
                if (phase == UITouchPhase::Ended) seq->hitView->touchesEndedWithEvent(touches, event);
                else seq->hitView->touchesCancelledWithEvent(touches, event);
            }
            for (auto& r : seq->recognizers) r->reset();
            seq->ended = true;
            sequence_.reset();
            return true;
        case UITouchPhase::Began:
            break;
    }
    return false;
}

}  // namespace ui
