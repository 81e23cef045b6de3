#pragma once
// A bar of bar button items, 44 points high. A navigation controller shows one at the bottom of its
// screen while its toolbar is not hidden (UINavigationController::setToolbarHiddenAnimated), with the
// items of its top screen (UIViewController::setToolbarItemsAnimated).
//
// Layout, left to right with 12-point margins: each item as wide as its text (or image) plus padding;
// FlexibleSpace items share the width left over equally, FixedSpace items are 10 points; without a
// flexible space the items stand 8 points apart from the left.
//
// The items are shown as buttons (subviews), so taps, screen dumps and text taps reach them like any
// button; a tap runs the item's action when the item is enabled. A change to an item's title or enabled
// state shows after setItems or syncItems. Main thread only.

#include <memory>
#include <vector>

#include "ui/UIBarItem.h"
#include "ui/UIView.h"

namespace ui {

class UIButton;

class UIToolbar : public UIView {
public:
    UIToolbar();
    explicit UIToolbar(CGRect frame);

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) { setItemsAnimated(std::move(items), false); }
    void setItemsAnimated(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated);
    // Shows the items' current titles and enabled states again.
    void syncItems();

    // Where an item is drawn, in the bar's coordinates; empty for an item not on the bar or a space.
    CGRect rectForItem(const UIBarButtonItem& item) const;
    // Taps the item's button, as a touch would. Returns whether its action ran.
    bool tapItem(const UIBarButtonItem& item);

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override { return {size.width, kHeight}; }

    static constexpr CGFloat kHeight = 44;

private:
    void rebuildButtons();

    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
    // One per item; none for a space.
    std::vector<std::shared_ptr<UIButton>> buttons_;
};

}  // namespace ui
