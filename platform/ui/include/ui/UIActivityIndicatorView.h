#pragma once
// A spinner. Large white (style 0) is 37 x 37 points, the others 20 x 20. With hidesWhenStopped (the
// default) it is hidden while not animating. Main thread only.

#include "ui/UIView.h"

namespace ui {

enum class UIActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class UIActivityIndicatorView : public UIView {
public:
    // initWithActivityIndicatorStyle: — the frame takes the style's size at the origin.
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::White);
    // initWithFrame: (style White).
    explicit UIActivityIndicatorView(CGRect frame);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) { style_ = style; }
    const UIColorRef& color() const { return color_; }
    void setColor(UIColorRef c) { color_ = std::move(c); }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    CGSize sizeThatFits(CGSize) const override;
    void drawRect(CGRect rect) override;

private:
    UIActivityIndicatorViewStyle style_;
    UIColorRef color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace ui
