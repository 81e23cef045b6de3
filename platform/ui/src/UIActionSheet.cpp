#include "ui/UIActionSheet.h"

#include <algorithm>

#include "AlertStack.h"
#include "BarItemLocation.h"
#include "Draw.h"
#include "ui/UIScreen.h"
#include "ui/UITabBar.h"

namespace ui {

using namespace graphics;

namespace {
constexpr CGFloat kMargin = 8;
constexpr CGFloat kButtonHeight = 44;
constexpr CGFloat kPadWidth = 272;
UIFontRef titleFont() { return UIFont::systemFontOfSize(13); }
bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad; }
}  // namespace

struct UIActionSheet::Layout {
    CGRect panel;
    CGRect title;
    std::vector<std::pair<NSInteger, CGRect>> buttons;
};

UIActionSheet::UIActionSheet(std::optional<std::string> title, const std::shared_ptr<UIActionSheetDelegate>& delegate,
                             std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                             std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(delegate) {
    if (destructiveButtonTitle) {
        destructiveButtonIndex_ = addButtonWithTitle(*destructiveButtonTitle);
    }
    for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
    if (cancelButtonTitle) cancelButtonIndex_ = addButtonWithTitle(*cancelButtonTitle);
    setOpaque(false);
}

UIActionSheet::~UIActionSheet() = default;

NSInteger UIActionSheet::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    return numberOfButtons() - 1;
}

std::optional<std::string> UIActionSheet::buttonTitleAtIndex(NSInteger index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttons_[static_cast<std::size_t>(index)];
}

NSInteger UIActionSheet::firstOtherButtonIndex() const {
    for (NSInteger i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelButtonIndex_ && i != destructiveButtonIndex_) return i;
    }
    return -1;
}

bool UIActionSheet::showsCancelButton() const { return !isPad(); }

UIActionSheet::Layout UIActionSheet::layout() const {
    Layout l;
    CGSize area = bounds().size;
    bool pad = isPad();
    CGFloat width = pad ? kPadWidth : area.width - 2 * kMargin;
    CGFloat th = 0;
    if (title_ && !title_->empty()) {
        th = sizeWithFontConstrainedToSizeLineBreakMode(*title_, titleFont(), {width - 30, 0}, NSLineBreakMode::ByWordWrapping).height + 28;
    }
    bool cancelShown = !pad && cancelButtonIndex_ >= 0 && cancelButtonIndex_ < numberOfButtons();
    NSInteger others = numberOfButtons() - (cancelButtonIndex_ >= 0 && cancelButtonIndex_ < numberOfButtons() ? 1 : 0);
    CGFloat groupHeight = th + others * kButtonHeight;
    CGFloat height = groupHeight + (cancelShown ? kMargin + kButtonHeight : 0);
    if (pad) {
        CGPoint origin{(area.width - width) / 2, (area.height - height) / 2};
        if (anchor_) {
            CGRect a = *anchor_;
            origin.x = std::clamp<CGFloat>(a.origin.x + a.size.width / 2 - width / 2, kMargin, area.width - width - kMargin);
            origin.y = a.origin.y + a.size.height + kMargin;
            if (origin.y + height > area.height) origin.y = std::max<CGFloat>(kMargin, a.origin.y - height - kMargin);
        }
        l.panel = {origin, {width, height}};
    } else {
        l.panel = {{kMargin, area.height - height - kMargin}, {width, height}};
    }
    CGFloat x = l.panel.origin.x, y = l.panel.origin.y;
    l.title = {{x + 15, y + 14}, {width - 30, std::max<CGFloat>(0, th - 28)}};
    y += th;
    for (NSInteger i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelButtonIndex_) continue;
        l.buttons.push_back({i, {{x, y}, {width, kButtonHeight}}});
        y += kButtonHeight;
    }
    if (cancelShown) l.buttons.push_back({cancelButtonIndex_, {{x, y + kMargin}, {width, kButtonHeight}}});
    return l;
}

CGRect UIActionSheet::panelRect() const { return layout().panel; }

CGRect UIActionSheet::rectForButtonAtIndex(NSInteger index) const {
    for (auto& [i, r] : layout().buttons) {
        if (i == index) return r;
    }
    return CGRectZero;
}

void UIActionSheet::present(const std::shared_ptr<UIView>& inView, std::optional<CGRect> anchorInWindow) {
    if (visible_) return;
    auto keep = self<UIActionSheet>();
    anchor_ = anchorInWindow;
    if (auto d = delegate()) d->willPresentActionSheet(*this);
    visible_ = true;
    detail::AlertStack::shared().present(keep, detail::windowFor(inView));
    if (auto d = delegate()) d->didPresentActionSheet(*this);
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) { present(view, std::nullopt); }

void UIActionSheet::showFromRectInViewAnimated(CGRect rect, const std::shared_ptr<UIView>& view, bool) {
    std::optional<CGRect> anchor;
    if (view) anchor = view->convertRectToView(rect, nullptr);
    present(view, anchor);
}

void UIActionSheet::dismissWithClickedButtonIndexAnimated(NSInteger buttonIndex, bool) {
    if (!visible_) return;
    auto keep = self<UIActionSheet>();
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    detail::AlertStack::shared().remove(this);
    visible_ = false;
    if (auto d = delegate()) d->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
}

bool UIActionSheet::pressButtonAtIndex(NSInteger buttonIndex) {
    if (!visible_ || buttonIndex < 0 || buttonIndex >= numberOfButtons()) return false;
    if (detail::AlertStack::shared().front().get() != this) return false;
    auto keep = self<UIActionSheet>();
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, buttonIndex);
    dismissWithClickedButtonIndexAnimated(buttonIndex, true);
    return true;
}

void UIActionSheet::touchesEndedWithEvent(const UITouches& touches, const UIEvent&) {
    if (touches.empty()) return;
    CGPoint p = touches.front()->locationInView(this);
    auto l = layout();
    for (auto& [i, r] : l.buttons) {
        if (CGRectContainsPoint(r, p)) {
            pressButtonAtIndex(i);
            return;
        }
    }
    // On the pad a tap outside the box cancels, as the phone's popover does.
    if (isPad() && !CGRectContainsPoint(l.panel, p)) pressButtonAtIndex(cancelButtonIndex_);
}

void UIActionSheet::drawRect(CGRect) {
    auto l = layout();
    if (!isPad()) draw::fillRect(bounds(), draw::dimming());
    CGFloat groupBottom = l.panel.origin.y + l.panel.size.height;
    if (showsCancelButton() && cancelButtonIndex_ >= 0 && cancelButtonIndex_ < numberOfButtons()) {
        groupBottom -= kMargin + kButtonHeight;
    }
    draw::fillRoundedRect({l.panel.origin, {l.panel.size.width, groupBottom - l.panel.origin.y}}, 7, draw::sheetBackground());
    if (isPad()) draw::strokeRoundedRect({l.panel.origin, {l.panel.size.width, groupBottom - l.panel.origin.y}}, 7, 1, draw::separator());
    if (title_) draw::textBlock(*title_, l.title, titleFont(), draw::secondaryText(), NSTextAlignment::Center);
    for (auto& [i, r] : l.buttons) {
        bool cancel = i == cancelButtonIndex_;
        if (cancel) {
            draw::fillRoundedRect(r, 7, UIColor::whiteColor());
        } else if (r.origin.y > l.panel.origin.y) {
            draw::fillRect({r.origin, {r.size.width, 1}}, draw::separator());
        }
        UIColorRef color = i == destructiveButtonIndex_ ? draw::destructiveRed() : draw::tint();
        auto font = cancel ? UIFont::boldSystemFontOfSize(20) : UIFont::systemFontOfSize(20);
        draw::textLine(buttons_[static_cast<std::size_t>(i)], CGRectInset(r, 10, 0), font, color, NSTextAlignment::Center);
    }
}

}  // namespace ui
