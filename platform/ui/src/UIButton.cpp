#include "ui/UIButton.h"

#include <algorithm>

#include "Draw.h"
#include "graphics/UIImage.h"
#include "ui/UILabel.h"

namespace ui {

using namespace graphics;

UIButton::UIButton() : UIButton(CGRectZero) {}
UIButton::UIButton(CGRect frame) : UIControl(frame) {}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    auto b = std::make_shared<UIButton>();
    b->type_ = type;
    if (type == UIButtonType::DetailDisclosure || type == UIButtonType::InfoLight || type == UIButtonType::InfoDark ||
        type == UIButtonType::ContactAdd) {
        b->setFrame({{0, 0}, {22, 22}});
    }
    return b;
}

template <class V>
V UIButton::lookup(const std::map<UIControlState, V>& m, UIControlState state) {
    // The exact state first, then the single-flag states the phone falls back on, then Normal.
    for (UIControlState s : {state, state & UIControlState::Disabled, state & UIControlState::Selected,
                             state & UIControlState::Highlighted, UIControlState::Normal}) {
        if (auto it = m.find(s); it != m.end() && it->second) return it->second;
    }
    return V{};
}

void UIButton::setTitleForState(std::optional<std::string> title, UIControlState state) { titles_[state] = std::move(title); }
std::optional<std::string> UIButton::titleForState(UIControlState state) const { return lookup(titles_, state); }
void UIButton::setTitleColorForState(UIColorRef color, UIControlState state) { titleColors_[state] = std::move(color); }
UIColorRef UIButton::titleColorForState(UIControlState state) const { return lookup(titleColors_, state); }
void UIButton::setImageForState(UIImageRef image, UIControlState state) { images_[state] = std::move(image); }
UIImageRef UIButton::imageForState(UIControlState state) const { return lookup(images_, state); }
void UIButton::setBackgroundImageForState(UIImageRef image, UIControlState state) { backgroundImages_[state] = std::move(image); }
UIImageRef UIButton::backgroundImageForState(UIControlState state) const { return lookup(backgroundImages_, state); }

std::shared_ptr<UILabel> UIButton::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<UILabel>();
        titleLabel_->setFont(UIFont::systemFontOfSize(type_ == UIButtonType::Custom ? 15 : 18));
        titleLabel_->setTextAlignment(NSTextAlignment::Center);
    }
    return titleLabel_;
}

CGSize UIButton::sizeThatFits(CGSize) const {
    CGSize s{0, 0};
    if (auto image = currentImage()) s = image->size();
    if (auto title = currentTitle()) {
        // The font the title is drawn in: the label's, or the one the label will be made with.
        auto font = titleLabel_ ? titleLabel_->font() : UIFont::systemFontOfSize(type_ == UIButtonType::Custom ? 15 : 18);
        CGSize t = sizeWithFont(*title, font);
        s.width += t.width;
        s.height = std::max(s.height, t.height);
    }
    return {s.width + 2, std::max<CGFloat>(s.height, 22)};
}

void UIButton::drawRect(CGRect) {
    CGRect b = bounds();
    UIControlState st = state();
    if (auto bg = backgroundImageForState(st)) bg->drawInRect(b);
    UIColorRef glyphColor = isEnabled() ? draw::tint() : draw::disabledText();
    if (type_ == UIButtonType::DetailDisclosure || type_ == UIButtonType::InfoLight || type_ == UIButtonType::InfoDark) {
        draw::infoButton(b, glyphColor);
        return;
    }
    if (type_ == UIButtonType::ContactAdd) {
        draw::addGlyph(b, glyphColor);
        return;
    }
    auto image = imageForState(st);
    auto title = titleForState(st);
    auto font = titleLabel()->font();
    CGFloat titleWidth = title ? std::min(b.size.width, draw::textWidth(*title, font)) : 0;
    CGFloat imageWidth = image ? image->size().width : 0;
    CGFloat x = b.origin.x + (b.size.width - titleWidth - imageWidth) / 2;
    if (image) {
        CGSize is = image->size();
        image->drawInRect({{x, b.origin.y + (b.size.height - is.height) / 2}, is});
        x += imageWidth;
    }
    if (title) {
        UIColorRef color = titleColorForState(st);
        if (!color) color = type_ == UIButtonType::Custom ? UIColor::whiteColor() : glyphColor;
        if (isHighlighted()) color = color->colorWithAlphaComponent(0.4);
        draw::textLine(*title, {{x, b.origin.y}, {titleWidth + 1, b.size.height}}, font, color);
    }
}

}  // namespace ui
