#include "ui/UISearchBar.h"

#include "Draw.h"

namespace ui {

using namespace graphics;

UISearchBar::UISearchBar() : UISearchBar(CGRect{{0, 0}, {320, 44}}) {}
UISearchBar::UISearchBar(CGRect frame) : UIView(frame) {}

void UISearchBar::drawRect(CGRect) {
    CGRect b = bounds();
    draw::fillRect(b, draw::rgb(201, 201, 206));
    CGRect field = CGRectInset(b, 8, 8);
    if (showsCancelButton_) field.size.width -= 60;
    draw::fillRoundedRect(field, 5, UIColor::whiteColor());
    auto font = UIFont::systemFontOfSize(14);
    CGRect textRect = CGRectInset(field, 8, 0);
    if (!text_.empty()) {
        draw::textLine(text_, textRect, font, UIColor::blackColor());
    } else if (placeholder_) {
        draw::textLine(*placeholder_, textRect, font, draw::secondaryText());
    }
    if (showsCancelButton_) {
        draw::textLine("Cancel", {{b.size.width - 64, 0}, {60, b.size.height}}, UIFont::systemFontOfSize(17), draw::tint(),
                       NSTextAlignment::Center);
    }
}

}  // namespace ui
