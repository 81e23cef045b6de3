#include "ui/UIRefreshControl.h"

#include "Draw.h"
#include "ui/UITableView.h"

namespace ui {

using namespace graphics;

UIRefreshControl::UIRefreshControl() : UIControl(CGRect{{0, -kTriggerDistance}, {320, kTriggerDistance}}) {
    setAutoresizingMask(UIViewAutoresizing::FlexibleWidth);
}

void UIRefreshControl::beginRefreshing() {
    if (refreshing_) return;
    refreshing_ = true;
    if (auto table = std::dynamic_pointer_cast<UITableView>(superview())) {
        UIEdgeInsets inset = table->contentInset();
        inset.top += kTriggerDistance;
        table->setContentInset(inset);
    }
}

void UIRefreshControl::endRefreshing() {
    if (!refreshing_) return;
    refreshing_ = false;
    if (auto table = std::dynamic_pointer_cast<UITableView>(superview())) {
        UIEdgeInsets inset = table->contentInset();
        inset.top -= kTriggerDistance;
        table->setContentInset(inset);
        table->setContentOffset(table->clampedContentOffset(table->contentOffset()));
    }
}

void UIRefreshControl::pullReleased() {
    if (refreshing_ || !isEnabled()) return;
    beginRefreshing();
    sendActionsForControlEvents(UIControlEvents::ValueChanged);
}

void UIRefreshControl::drawRect(CGRect) {
    CGRect b = bounds();
    UIColorRef color = tint_ ? tint_ : UIColor::grayColor();
    CGRect spinner{{b.size.width / 2 - 10, 8}, {20, 20}};
    draw::refreshGlyph(spinner, color);
    if (title_) {
        draw::textLine(*title_, {{0, 32}, {b.size.width, 20}}, UIFont::systemFontOfSize(12), color, NSTextAlignment::Center);
    }
}

}  // namespace ui
