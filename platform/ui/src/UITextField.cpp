#include "ui/UITextField.h"

#include "Draw.h"
#include "foundation/NSNotificationCenter.h"

namespace ui {

using namespace graphics;

UITextField::UITextField() : UITextField(CGRectZero) {}

UITextField::UITextField(CGRect frame)
    : UIControl(frame), font_(UIFont::systemFontOfSize(17)), textColor_(UIColor::blackColor()) {}

void UITextField::setFont(UIFontRef font) { font_ = font ? std::move(font) : UIFont::systemFontOfSize(17); }

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = self<UITextField>();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!UIControl::becomeFirstResponder()) return false;
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEvents::EditingDidBegin);
    foundation::NSNotificationCenter::defaultCenter().postNotificationNameObject(UITextFieldTextDidBeginEditingNotification,
                                                                                keep);
    return true;
}

bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = self<UITextField>();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    if (!UIControl::resignFirstResponder()) return false;
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEvents::EditingDidEnd);
    foundation::NSNotificationCenter::defaultCenter().postNotificationNameObject(UITextFieldTextDidEndEditingNotification,
                                                                                keep);
    return true;
}

void UITextField::textDidChange() {
    auto keep = self<UITextField>();
    sendActionsForControlEvents(UIControlEvents::EditingChanged);
    foundation::NSNotificationCenter::defaultCenter().postNotificationNameObject(UITextFieldTextDidChangeNotification, keep);
}

bool UITextField::insertText(const std::string& text) {
    if (text.empty()) return false;
    NSRange range{text_.size(), 0};
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, text)) {
        return false;
    }
    text_ += text;
    textDidChange();
    return true;
}

bool UITextField::deleteBackward() {
    if (text_.empty()) return false;
    // Remove one whole UTF-8 character.
    std::size_t cut = text_.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
    NSRange range{cut, text_.size() - cut};
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, "")) {
        return false;
    }
    text_.erase(cut);
    textDidChange();
    return true;
}

bool UITextField::pressReturn() {
    auto keep = self<UITextField>();
    bool answer = true;
    if (auto d = delegate()) answer = d->textFieldShouldReturn(*this);
    if (!answer) return false;
    bool listened = hasActionsForControlEvents(UIControlEvents::EditingDidEndOnExit);
    sendActionsForControlEvents(UIControlEvents::EditingDidEndOnExit);
    if (listened) resignFirstResponder();
    return true;
}

void UITextField::controlTouchUpInside(CGPoint) { becomeFirstResponder(); }

void UITextField::drawRect(CGRect) {
    CGRect b = bounds();
    switch (borderStyle_) {
        case UITextBorderStyle::RoundedRect:
            draw::fillRoundedRect(b, 5, UIColor::whiteColor());
            draw::strokeRoundedRect(b, 5, 1, draw::separator());
            break;
        case UITextBorderStyle::Line:
        case UITextBorderStyle::Bezel:
            draw::strokeRoundedRect(b, 0, 1, UIColor::blackColor());
            break;
        case UITextBorderStyle::None:
            break;
    }
    CGRect inner = CGRectInset(b, borderStyle_ == UITextBorderStyle::None ? 0 : 7, 0);
    const std::string shown = secure_ ? std::string(text_.size(), '*') : text_;
    // Room for the caret after the text.
    constexpr CGFloat kCaret = 3;
    const CGFloat width = shown.empty() ? 0 : draw::textWidth(shown, font_);
    if (isEditing() && width > inner.size.width - kCaret) {
        // As on the phone, a field being edited scrolls its text so that the caret (at the end) stays
        // in view, and shortens nothing.
        auto c = draw::context();
        graphics::CGContextSaveGState(c);
        graphics::CGContextClipToRect(c, inner);
        CGRect line{{inner.origin.x + inner.size.width - kCaret - width, inner.origin.y}, {width + 1, inner.size.height}};
        draw::textLine(shown, line, font_, textColor_, NSTextAlignment::Left);
        graphics::CGContextRestoreGState(c);
        draw::fillRect({{inner.origin.x + inner.size.width - kCaret + 1, b.size.height / 2 - 10}, {2, 20}}, draw::tint());
        return;
    }
    if (!text_.empty()) {
        draw::textLine(shown, inner, font_, textColor_, alignment_);
    } else if (placeholder_) {
        draw::textLine(*placeholder_, inner, font_, draw::rgb(199, 199, 205), alignment_);
    }
    if (isEditing()) {
        // The caret after the text.
        CGFloat w = std::min(inner.size.width, width);
        CGFloat x = alignment_ == NSTextAlignment::Center ? inner.origin.x + (inner.size.width + w) / 2
                    : alignment_ == NSTextAlignment::Right ? inner.origin.x + inner.size.width
                                                            : inner.origin.x + w;
        draw::fillRect({{x + 1, b.size.height / 2 - 10}, {2, 20}}, draw::tint());
    }
}

}  // namespace ui
