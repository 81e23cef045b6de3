#include "ui/UILabel.h"

#include <algorithm>
#include <cmath>

#include "Draw.h"

namespace ui {

using namespace graphics;

UILabel::UILabel() : UILabel(CGRectZero) {}

UILabel::UILabel(CGRect frame) : UIView(frame), font_(UIFont::systemFontOfSize(17)), textColor_(UIColor::blackColor()) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void UILabel::setFont(UIFontRef font) { font_ = font ? std::move(font) : UIFont::systemFontOfSize(17); }

TextLayoutOptions UILabel::layoutOptions() const {
    TextLayoutOptions options;
    options.lineBreakMode = lineBreakMode_;
    options.alignment = alignment_;
    options.numberOfLines = static_cast<int>(std::max<NSInteger>(0, numberOfLines_));
    return options;
}

UIFontRef UILabel::fittedFont() const {
    if (!adjustsFontSizeToFitWidth_ || !text_ || text_->empty() || !font_) return font_;
    CGSize box = bounds().size;
    CGFloat minimum = minimumFontSize_ > 0 ? minimumFontSize_
                      : minimumScaleFactor_ > 0 ? font_->pointSize() * minimumScaleFactor_
                                                : 8;
    auto fits = [&](const UIFontRef& f) {
        if (numberOfLines_ == 1) return sizeWithFont(*text_, f).width <= box.width;
        TextLayoutOptions options = layoutOptions();
        options.numberOfLines = 0;
        CGSize s = measureText(*text_, f, {box.width, 0}, options);
        if (s.height > box.height) return false;
        if (numberOfLines_ > 1) return s.height <= f->lineHeight() * numberOfLines_ + 0.5;
        return true;
    };
    UIFontRef f = font_;
    while (!fits(f) && f->pointSize() - 1 >= minimum) f = f->fontWithSize(f->pointSize() - 1);
    return f;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (!text_ || text_->empty()) return {0, 0};
    TextLayoutOptions options = layoutOptions();
    if (numberOfLines_ == 1) {
        CGSize s = sizeWithFont(*text_, font_);
        return {std::ceil(s.width), std::ceil(s.height)};
    }
    CGSize s = measureText(*text_, font_, {size.width, 0}, options);
    return {std::ceil(s.width), std::ceil(s.height)};
}

void UILabel::drawRect(CGRect rect) { drawTextInRect(bounds()); }

void UILabel::drawTextInRect(CGRect rect) {
    if (!text_ || text_->empty()) return;
    UIFontRef font = fittedFont();
    TextLayoutOptions options = layoutOptions();
    CGSize size = measureText(*text_, font, {rect.size.width, numberOfLines_ == 1 ? 0 : rect.size.height}, options);
    CGFloat height = std::min(size.height, rect.size.height);
    CGRect box{{rect.origin.x, rect.origin.y + std::max<CGFloat>(0, (rect.size.height - height) / 2)},
               {rect.size.width, std::max(height, size.height)}};
    UIColorRef color = highlighted_ && highlightedTextColor_ ? highlightedTextColor_ : textColor_;
    if (!enabled_) color = draw::disabledText();
    drawText(*text_, box, font, options, color ? color : UIColor::blackColor());
}

}  // namespace ui
