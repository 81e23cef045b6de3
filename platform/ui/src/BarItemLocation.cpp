#include "BarItemLocation.h"

namespace ui::detail {

std::shared_ptr<UINavigationBar> navigationBarShowing(const std::shared_ptr<UIView>& root, const UIBarButtonItem& item) {
    if (!root || root->isHidden()) return nullptr;
    if (auto bar = std::dynamic_pointer_cast<UINavigationBar>(root)) {
        if (bar->shownLeftItem().get() == &item || bar->shownRightItem().get() == &item) return bar;
    }
    auto subs = root->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto bar = navigationBarShowing(*it, item)) return bar;
    }
    return nullptr;
}

std::optional<CGRect> rectOfBarButtonItem(const std::shared_ptr<UIWindow>& window, const UIBarButtonItem& item) {
    auto bar = navigationBarShowing(window, item);
    if (!bar) return std::nullopt;
    CGRect r = bar->shownLeftItem().get() == &item ? bar->leftButtonRect() : bar->rightButtonRect();
    return bar->convertRectToView(r, nullptr);
}

}  // namespace ui::detail
