#pragma once
// The bar of tabs at the bottom of a tab bar controller (49 points): one equal slot per item, each with
// its image (the selected image on the selected tab, when it has one) above its title, and its badge.
// A tap on a slot reports the item's index to the tab bar controller. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/UIBarItem.h"
#include "ui/UIView.h"

namespace ui {

class UITabBar : public UIView {
public:
    UITabBar();
    explicit UITabBar(CGRect frame);

    const std::vector<std::shared_ptr<UITabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UITabBarItem>> items) { items_ = std::move(items); }
    std::shared_ptr<UITabBarItem> selectedItem() const { return selected_; }
    void setSelectedItem(std::shared_ptr<UITabBarItem> item) { selected_ = std::move(item); }
    // translucent: YES by default, as from 7.0; it changes nothing that is drawn here.
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    // Run with the index of a tapped slot.
    void setSelectAction(std::function<void(NSInteger)> action) { selectAction_ = std::move(action); }

    // The slot of item index, in the bar's coordinates.
    CGRect rectForItemAtIndex(NSInteger index) const;
    NSInteger indexOfItemAtPoint(CGPoint p) const;

    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override { return {size.width, metrics::kTabBarHeight}; }
    void touchesBeganWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesMovedWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesCancelledWithEvent(const UITouches&, const UIEvent&) override {}

private:
    std::vector<std::shared_ptr<UITabBarItem>> items_;
    std::shared_ptr<UITabBarItem> selected_;
    std::function<void(NSInteger)> selectAction_;
    bool translucent_ = true;
};

}  // namespace ui
