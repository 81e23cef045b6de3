#include "ui/UIAlertView.h"

#include <algorithm>

#include "AlertStack.h"
#include "Draw.h"
#include "ui/UITextField.h"

namespace ui {

using namespace graphics;

namespace {
constexpr CGFloat kWidth = 270;
constexpr CGFloat kPadding = 16;
constexpr CGFloat kButtonHeight = 44;
constexpr CGFloat kFieldHeight = 30;
UIFontRef titleFont() { return UIFont::boldSystemFontOfSize(17); }
UIFontRef messageFont() { return UIFont::systemFontOfSize(13); }
CGFloat wrappedHeight(const std::optional<std::string>& text, const UIFontRef& font) {
    if (!text || text->empty()) return 0;
    return sizeWithFontConstrainedToSizeLineBreakMode(*text, font, {kWidth - 2 * kPadding, 0}, NSLineBreakMode::ByWordWrapping).height;
}
}  // namespace

struct UIAlertView::Layout {
    CGRect panel;
    CGRect title;
    CGRect message;
    std::vector<CGRect> fields;
    std::vector<std::pair<NSInteger, CGRect>> buttons;
};

UIAlertView::UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                         const std::shared_ptr<UIAlertViewDelegate>& delegate, std::optional<std::string> cancelButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(delegate) {
    if (cancelButtonTitle) {
        buttons_.push_back(*cancelButtonTitle);
        cancelButtonIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    setOpaque(false);
}

UIAlertView::~UIAlertView() = default;

void UIAlertView::setAlertViewStyle(UIAlertViewStyle style) {
    style_ = style;
    for (auto& f : fields_) f->removeFromSuperview();
    fields_.clear();
    int count = style == UIAlertViewStyle::Default ? 0 : style == UIAlertViewStyle::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto field = std::make_shared<UITextField>();
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setFont(UIFont::systemFontOfSize(13));
        field->setSecureTextEntry(style == UIAlertViewStyle::SecureTextInput || i == 1);
        fields_.push_back(field);
    }
}

std::shared_ptr<UITextField> UIAlertView::textFieldAtIndex(NSInteger index) const {
    if (index < 0 || index >= static_cast<NSInteger>(fields_.size())) return nullptr;
    return fields_[static_cast<std::size_t>(index)];
}

NSInteger UIAlertView::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    return numberOfButtons() - 1;
}

std::optional<std::string> UIAlertView::buttonTitleAtIndex(NSInteger index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttons_[static_cast<std::size_t>(index)];
}

NSInteger UIAlertView::firstOtherButtonIndex() const {
    for (NSInteger i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelButtonIndex_) return i;
    }
    return -1;
}

UIAlertView::Layout UIAlertView::layout() const {
    Layout l;
    CGSize area = bounds().size;
    CGFloat th = wrappedHeight(title_, titleFont());
    CGFloat mh = wrappedHeight(message_, messageFont());
    CGFloat textHeight = kPadding + th + (th > 0 && mh > 0 ? 4 : 0) + mh + kPadding;
    CGFloat fieldsHeight = fields_.size() * (kFieldHeight + 6);
    bool sideBySide = buttons_.size() == 2;
    CGFloat buttonsHeight = sideBySide ? kButtonHeight : buttons_.size() * kButtonHeight;
    CGFloat height = textHeight + fieldsHeight + buttonsHeight;
    l.panel = {{(area.width - kWidth) / 2, std::max<CGFloat>(20, (area.height - height) / 2)}, {kWidth, height}};
    CGFloat x = l.panel.origin.x, y = l.panel.origin.y + kPadding;
    l.title = {{x + kPadding, y}, {kWidth - 2 * kPadding, th}};
    y += th + (th > 0 && mh > 0 ? 4 : 0);
    l.message = {{x + kPadding, y}, {kWidth - 2 * kPadding, mh}};
    y = l.panel.origin.y + textHeight;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        l.fields.push_back({{x + kPadding, y}, {kWidth - 2 * kPadding, kFieldHeight}});
        y += kFieldHeight + 6;
    }
    if (sideBySide) {
        // The cancel button goes on the left, as on the phone.
        NSInteger left = cancelButtonIndex_ == 1 ? 1 : 0;
        l.buttons.push_back({left, {{x, y}, {kWidth / 2, kButtonHeight}}});
        l.buttons.push_back({1 - left, {{x + kWidth / 2, y}, {kWidth / 2, kButtonHeight}}});
    } else {
        // With one or three and more buttons they stack, the cancel button last.
        for (NSInteger i = 0; i < numberOfButtons(); ++i) {
            if (i == cancelButtonIndex_) continue;
            l.buttons.push_back({i, {{x, y}, {kWidth, kButtonHeight}}});
            y += kButtonHeight;
        }
        if (cancelButtonIndex_ >= 0 && cancelButtonIndex_ < numberOfButtons()) {
            l.buttons.push_back({cancelButtonIndex_, {{x, y}, {kWidth, kButtonHeight}}});
        }
    }
    return l;
}

CGRect UIAlertView::panelRect() const { return layout().panel; }

CGRect UIAlertView::rectForButtonAtIndex(NSInteger index) const {
    for (auto& [i, r] : layout().buttons) {
        if (i == index) return r;
    }
    return CGRectZero;
}

void UIAlertView::layoutSubviews() {
    auto l = layout();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->setFrame(l.fields[i]);
        if (fields_[i]->superview().get() != this) addSubview(fields_[i]);
    }
}

void UIAlertView::show() {
    if (visible_) return;
    auto keep = self<UIAlertView>();
    if (auto d = delegate()) d->willPresentAlertView(*this);
    visible_ = true;
    detail::AlertStack::shared().present(keep, detail::windowFor(nullptr));
    layoutSubviews();
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
    if (auto d = delegate()) d->didPresentAlertView(*this);
}

void UIAlertView::finishDismiss(NSInteger index) {
    auto keep = self<UIAlertView>();
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
    for (auto& f : fields_) f->resignFirstResponder();
    detail::AlertStack::shared().remove(this);
    visible_ = false;
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

void UIAlertView::dismissWithClickedButtonIndexAnimated(NSInteger buttonIndex, bool) {
    if (!visible_) return;
    finishDismiss(buttonIndex);
}

bool UIAlertView::pressButtonAtIndex(NSInteger buttonIndex) {
    if (!visible_ || buttonIndex < 0 || buttonIndex >= numberOfButtons()) return false;
    if (detail::AlertStack::shared().front().get() != this) return false;
    auto keep = self<UIAlertView>();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, buttonIndex);
    finishDismiss(buttonIndex);
    return true;
}

void UIAlertView::touchesEndedWithEvent(const UITouches& touches, const UIEvent&) {
    if (touches.empty()) return;
    CGPoint p = touches.front()->locationInView(this);
    for (auto& [i, r] : layout().buttons) {
        if (CGRectContainsPoint(r, p)) {
            pressButtonAtIndex(i);
            return;
        }
    }
}

void UIAlertView::drawRect(CGRect) {
    auto l = layout();
    draw::fillRect(bounds(), draw::dimming());
    draw::fillRoundedRect(l.panel, 7, draw::sheetBackground());
    if (title_) draw::textBlock(*title_, l.title, titleFont(), UIColor::blackColor(), NSTextAlignment::Center);
    if (message_) draw::textBlock(*message_, l.message, messageFont(), UIColor::blackColor(), NSTextAlignment::Center);
    for (auto& [i, r] : l.buttons) {
        draw::fillRect({r.origin, {r.size.width, 1}}, draw::separator());
        if (r.origin.x > l.panel.origin.x) draw::fillRect({r.origin, {1, r.size.height}}, draw::separator());
        auto font = i == cancelButtonIndex_ ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17);
        draw::textLine(buttons_[static_cast<std::size_t>(i)], CGRectInset(r, 6, 0), font, draw::tint(), NSTextAlignment::Center);
    }
}

}  // namespace ui
