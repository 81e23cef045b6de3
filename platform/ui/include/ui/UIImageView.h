#pragma once
// A view that draws an image by its content mode (default: stretched to the bounds). Takes no touches
// by default. Main thread only.

#include "ui/UIView.h"

namespace ui {

class UIImageView : public UIView {
public:
    UIImageView();
    explicit UIImageView(CGRect frame);
    // initWithImage: — the frame takes the image's size.
    explicit UIImageView(UIImageRef image);

    const UIImageRef& image() const { return image_; }
    void setImage(UIImageRef image) { image_ = std::move(image); }
    const UIImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(UIImageRef image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;

    // Where an image of imageSize lands in bounds under mode.
    static CGRect imageRectForContentMode(CGSize imageSize, CGRect bounds, UIViewContentMode mode);

private:
    UIImageRef image_;
    UIImageRef highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace ui
