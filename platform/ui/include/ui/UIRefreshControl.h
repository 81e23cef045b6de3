#pragma once
// Pull to refresh on a table: a UITableViewController's refreshControl sits above the table's first
// row. Dragging the table down past the control's height (60 points) and letting go starts refreshing
// and sends ValueChanged; the owner calls endRefreshing when done. Main thread only.

#include <optional>
#include <string>

#include "ui/UIControl.h"

namespace ui {

class UIRefreshControl : public UIControl {
public:
    static constexpr CGFloat kTriggerDistance = 60;

    UIRefreshControl();

    bool isRefreshing() const { return refreshing_; }
    // Shows the control as refreshing; sends nothing (as on the phone).
    void beginRefreshing();
    void endRefreshing();
    const std::optional<std::string>& attributedTitle() const { return title_; }
    void setAttributedTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const UIColorRef& tintColor() const { return tint_; }
    void setTintColor(UIColorRef c) { tint_ = std::move(c); }

    // A pull that went far enough was let go: starts refreshing and sends ValueChanged.
    void pullReleased();

    void drawRect(CGRect rect) override;

private:
    bool refreshing_ = false;
    std::optional<std::string> title_;
    UIColorRef tint_;
};

}  // namespace ui
