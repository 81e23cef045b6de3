#include "ui/UIToolbar.h"

#include <algorithm>

#include "Draw.h"
#include "graphics/UIImage.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"

namespace ui {

namespace {
constexpr CGFloat kMargin = 12;
constexpr CGFloat kGap = 8;
constexpr CGFloat kFixedSpace = 10;
constexpr CGFloat kPadding = 6;

bool isSpace(const UIBarButtonItem& item) {
    auto s = item.systemItem();
    return s == UIBarButtonSystemItem::FlexibleSpace || s == UIBarButtonSystemItem::FixedSpace;
}
}  // namespace

UIToolbar::UIToolbar() : UIToolbar(CGRect{{0, 0}, {320, kHeight}}) {}

UIToolbar::UIToolbar(CGRect frame) : UIView(frame) {}

void UIToolbar::setItemsAnimated(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    std::erase(items, nullptr);
    items_ = std::move(items);
    rebuildButtons();
}

void UIToolbar::rebuildButtons() {
    for (auto& b : buttons_) {
        if (b) b->removeFromSuperview();
    }
    buttons_.clear();
    for (auto& item : items_) {
        if (isSpace(*item)) {
            buttons_.push_back(nullptr);
            continue;
        }
        auto button = UIButton::buttonWithType(UIButtonType::System);
        std::weak_ptr<UIBarButtonItem> weak = item;
        button->addTargetActionForControlEvents(
            [weak](UIControl&) {
                if (auto i = weak.lock()) i->sendAction();
            },
            UIControlEvents::TouchUpInside);
        buttons_.push_back(button);
        addSubview(button);
    }
    syncItems();
}

void UIToolbar::syncItems() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto& button = buttons_[i];
        if (!button) continue;
        const auto& item = *items_[i];
        std::optional<std::string> title = item.displayTitle();
        if (!title && !item.image()) title = item.systemItemName();
        button->setTitleForState(title, UIControlState::Normal);
        button->setImageForState(item.image(), UIControlState::Normal);
        button->setEnabled(item.isEnabled());
    }
    layoutSubviews();
}

void UIToolbar::layoutSubviews() {
    const CGFloat height = bounds().size.height;
    std::vector<CGFloat> widths(items_.size(), 0);
    CGFloat used = 0;
    int flexible = 0;
    bool previousWasButton = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = *items_[i];
        if (item.systemItem() == UIBarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            previousWasButton = false;
            continue;
        }
        widths[i] = buttons_[i] ? buttons_[i]->sizeThatFits({0, 0}).width + 2 * kPadding : kFixedSpace;
        used += widths[i];
        // Two buttons side by side keep the bar's gap between them, flexible spaces or not.
        if (buttons_[i] && previousWasButton) used += kGap;
        previousWasButton = buttons_[i] != nullptr;
    }
    const CGFloat free = std::max<CGFloat>(0, bounds().size.width - 2 * kMargin - used);
    const CGFloat flexWidth = flexible ? free / flexible : 0;
    CGFloat x = kMargin;
    previousWasButton = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->systemItem() == UIBarButtonSystemItem::FlexibleSpace) {
            x += flexWidth;
            previousWasButton = false;
            continue;
        }
        if (buttons_[i] && previousWasButton) x += kGap;
        if (buttons_[i]) buttons_[i]->setFrame({{x, 0}, {widths[i], height}});
        x += widths[i];
        previousWasButton = buttons_[i] != nullptr;
    }
}

CGRect UIToolbar::rectForItem(const UIBarButtonItem& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == &item && buttons_[i]) return buttons_[i]->frame();
    }
    return CGRectZero;
}

bool UIToolbar::tapItem(const UIBarButtonItem& item) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() != &item || !buttons_[i]) continue;
        if (!buttons_[i]->isEnabled() || !item.isEnabled()) return false;
        auto keep = items_[i];
        return keep->sendAction();
    }
    return false;
}

void UIToolbar::drawRect(CGRect) {
    draw::fillRect(bounds(), draw::barBackground());
    draw::fillRect({{0, 0}, {bounds().size.width, 0.5}}, draw::barLine());
}

}  // namespace ui
