#pragma once
// Where a bar button item is drawn: the navigation bars of a window are searched for it.

#include <memory>
#include <optional>

#include "ui/UIBarItem.h"
#include "ui/UINavigationBar.h"
#include "ui/UIWindow.h"

namespace ui::detail {

// The navigation bar (visible, in window) that shows item on its left or right; none when none does.
std::shared_ptr<UINavigationBar> navigationBarShowing(const std::shared_ptr<UIView>& root, const UIBarButtonItem& item);
// The item's button rectangle in window coordinates; none when it is not drawn in window.
std::optional<CGRect> rectOfBarButtonItem(const std::shared_ptr<UIWindow>& window, const UIBarButtonItem& item);

}  // namespace ui::detail
