#include "ui/UITabBar.h"

#include <algorithm>
#include <cmath>

#include "Draw.h"
#include "graphics/UIImage.h"

namespace ui {

using namespace graphics;

UITabBar::UITabBar() : UITabBar(CGRect{{0, 0}, {320, metrics::kTabBarHeight}}) {}
UITabBar::UITabBar(CGRect frame) : UIView(frame) {
    setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleTopMargin);
    setBackgroundColor(draw::barBackground());
}

CGRect UITabBar::rectForItemAtIndex(NSInteger index) const {
    if (items_.empty() || index < 0 || index >= static_cast<NSInteger>(items_.size())) return CGRectZero;
    CGFloat w = bounds().size.width / items_.size();
    return {{w * index, 0}, {w, bounds().size.height}};
}

NSInteger UITabBar::indexOfItemAtPoint(CGPoint p) const {
    if (items_.empty() || !CGRectContainsPoint(bounds(), p)) return -1;
    CGFloat w = bounds().size.width / items_.size();
    return std::min<NSInteger>(static_cast<NSInteger>(items_.size()) - 1, static_cast<NSInteger>(p.x / w));
}

void UITabBar::touchesEndedWithEvent(const UITouches& touches, const UIEvent&) {
    if (touches.empty() || !selectAction_) return;
    NSInteger index = indexOfItemAtPoint(touches.front()->locationInView(this));
    if (index < 0) return;
    auto keep = self<UITabBar>();
    auto action = selectAction_;
    action(index);
}

void UITabBar::drawRect(CGRect) {
    CGRect b = bounds();
    draw::fillRect({{0, 0}, {b.size.width, 1}}, draw::barLine());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        CGRect slot = rectForItemAtIndex(static_cast<NSInteger>(i));
        bool isSelected = item == selected_;
        UIColorRef color = isSelected ? draw::tint() : draw::secondaryText();
        UIImageRef image = isSelected && item->selectedImage() ? item->selectedImage() : item->image();
        if (image) {
            // Tab images are at most 30 points; larger ones are scaled down to fit.
            CGSize s = image->size();
            CGFloat scale = std::min<CGFloat>(1, 30 / std::max<CGFloat>(1, std::max(s.width, s.height)));
            CGSize d{s.width * scale, s.height * scale};
            image->drawInRect({{slot.origin.x + (slot.size.width - d.width) / 2, 4 + (30 - d.height) / 2}, d});
        } else {
            draw::strokeRoundedRect({{slot.origin.x + slot.size.width / 2 - 12, 6}, {24, 24}}, 6, 1.5, color);
        }
        if (item->title()) {
            draw::textLine(*item->title(), {{slot.origin.x + 2, 34}, {slot.size.width - 4, 13}}, UIFont::systemFontOfSize(10),
                           color, NSTextAlignment::Center);
        }
        if (item->badgeValue()) {
            auto font = UIFont::systemFontOfSize(13);
            CGFloat w = std::max<CGFloat>(18, draw::textWidth(*item->badgeValue(), font) + 10);
            CGRect badge{{slot.origin.x + slot.size.width / 2 + 6, 2}, {w, 18}};
            draw::fillRoundedRect(badge, 9, draw::destructiveRed());
            draw::textLine(*item->badgeValue(), badge, font, UIColor::whiteColor(), NSTextAlignment::Center);
        }
    }
}

}  // namespace ui
