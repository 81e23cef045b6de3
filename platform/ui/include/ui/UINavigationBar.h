#pragma once
// The bar at the top of a navigation stack (44 points): the top item's title in the middle, its left
// button (or the back button, which shows the previous item's backBarButtonItem title, else that item's
// title, else "Back"; hidden by hidesBackButton or a left button), and its right button. A tap on a
// button runs it; a disabled button ignores taps. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/UIBarItem.h"
#include "ui/UIView.h"

namespace ui {

class UINavigationBar : public UIView {
public:
    UINavigationBar();
    explicit UINavigationBar(CGRect frame);

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items);
    std::shared_ptr<UINavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<UINavigationItem> backItem() const {
        return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
    }
    // Run when the back button is tapped (the navigation controller pops).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    const UIColorRef& tintColor() const { return tintColor_; }
    void setTintColor(UIColorRef c) { tintColor_ = std::move(c); }

    // What the bar shows now.
    std::optional<std::string> shownTitle() const;
    // The back button's title, none when no back button shows.
    std::optional<std::string> shownBackTitle() const;
    std::shared_ptr<UIBarButtonItem> shownLeftItem() const;
    std::shared_ptr<UIBarButtonItem> shownRightItem() const;
    // Where each button lies, in the bar's coordinates (empty when it does not show).
    CGRect backButtonRect() const;
    CGRect leftButtonRect() const;
    CGRect rightButtonRect() const;
    // Taps the button drawn for item, as a touch would. Returns whether it ran.
    bool tapItem(const UIBarButtonItem& item);
    bool tapBackButton();

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override { return {size.width, metrics::kNavigationBarHeight}; }
    void touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesEndedWithEvent(const UITouches& touches, const UIEvent& event) override;
    void touchesMovedWithEvent(const UITouches&, const UIEvent&) override {}
    void touchesCancelledWithEvent(const UITouches&, const UIEvent&) override { pressed_ = Pressed::None; }

    static CGFloat widthOfItem(const UIBarButtonItem& item);

private:
    enum class Pressed { None, Back, Left, Right };
    Pressed buttonAt(CGPoint p) const;
    void drawItem(const UIBarButtonItem& item, CGRect r) const;
    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::function<void()> backAction_;
    UIColorRef tintColor_;
    Pressed pressed_ = Pressed::None;
};

}  // namespace ui
