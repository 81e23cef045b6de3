#include "AlertStack.h"

#include <algorithm>

#include "ui/UIApplication.h"

namespace ui::detail {

AlertStack& AlertStack::shared() {
    static AlertStack stack;
    return stack;
}

std::shared_ptr<UIWindow> windowFor(const std::shared_ptr<UIView>& view) {
    if (view) {
        if (auto w = view->window()) return w;
    }
    auto app = UIApplication::sharedApplication();
    if (auto w = app->keyWindow()) return w;
    auto windows = app->windows();
    return windows.empty() ? nullptr : windows.front();
}

void AlertStack::present(const std::shared_ptr<UIView>& panel, const std::shared_ptr<UIWindow>& window) {
    if (auto old = front()) old->setHidden(true);
    std::erase(panels_, panel);
    panels_.push_back(panel);
    panel->setHidden(false);
    if (window) {
        panel->setFrame(window->bounds());
        panel->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
        window->addOverlay(panel, UIWindow::Level::Alert);
    }
}

void AlertStack::remove(const UIView* panel) {
    auto it = std::find_if(panels_.begin(), panels_.end(), [&](auto& p) { return p.get() == panel; });
    if (it == panels_.end()) return;
    auto keep = *it;
    panels_.erase(it);
    keep->removeFromSuperview();
    if (auto f = front()) f->setHidden(false);
}

void AlertStack::clear() {
    auto panels = panels_;
    panels_.clear();
    for (auto& p : panels) p->removeFromSuperview();
}

}  // namespace ui::detail
