#pragma once
// A view that draws a text: font, colour, alignment, number of lines, line breaking, and shrinking the
// font to fit. The text is drawn centred vertically in the bounds, as on the phone. Takes no touches
// (userInteractionEnabled is off by default). Main thread only.

#include <optional>
#include <string>

#include "ui/UIView.h"

namespace ui {

class UILabel : public UIView {
public:
    UILabel();
    explicit UILabel(CGRect frame);

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    // Default: the system font of 17 points.
    const UIFontRef& font() const { return font_; }
    void setFont(UIFontRef font);
    // Default: black.
    const UIColorRef& textColor() const { return textColor_; }
    void setTextColor(UIColorRef color) { textColor_ = std::move(color); }
    const UIColorRef& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(UIColorRef color) { highlightedTextColor_ = std::move(color); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment) { alignment_ = alignment; }
    // 0 means as many lines as the bounds hold. Default 1.
    NSInteger numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(NSInteger lines) { numberOfLines_ = lines; }
    // Default: truncating the tail.
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode) { lineBreakMode_ = mode; }
    // When on, a text too wide (or, with several lines, too tall) for the bounds is drawn with a smaller
    // font, down to minimumScaleFactor of the size (minimumFontSize when that is set; else 8 points).
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjustsFontSizeToFitWidth_ = on; }
    CGFloat minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(CGFloat factor) { minimumScaleFactor_ = factor; }
    CGFloat minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(CGFloat size) { minimumFontSize_ = size; }

    // The font the text is drawn with in the current bounds (the font, or a smaller one when adjusting).
    UIFontRef fittedFont() const;
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;
    virtual void drawTextInRect(CGRect rect);

private:
    graphics::TextLayoutOptions layoutOptions() const;
    std::optional<std::string> text_;
    UIFontRef font_;
    UIColorRef textColor_;
    UIColorRef highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    NSTextAlignment alignment_ = NSTextAlignment::Left;
    NSInteger numberOfLines_ = 1;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::ByTruncatingTail;
    bool adjustsFontSizeToFitWidth_ = false;
    CGFloat minimumScaleFactor_ = 0;
    CGFloat minimumFontSize_ = 0;
};

}  // namespace ui
