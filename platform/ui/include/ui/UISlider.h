#pragma once
// A slider between minimumValue and maximumValue (0 and 1 by default). A touch moves the thumb to the
// finger: the value follows the touch's x across the track, sending ValueChanged on every move when
// continuous (the default) and at touch-up. Main thread only.

#include "ui/UIControl.h"

namespace ui {

class UISlider : public UIControl {
public:
    UISlider();
    explicit UISlider(CGRect frame);

    float value() const { return value_; }
    void setValue(float value);
    float minimumValue() const { return minimum_; }
    void setMinimumValue(float v);
    float maximumValue() const { return maximum_; }
    void setMaximumValue(float v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }

    // The value under a point of the track, in the slider's coordinates.
    float valueForPoint(CGPoint localPoint) const;

    void drawRect(CGRect rect) override;
    void touchesBeganWithEvent(const UITouches& touches, const UIEvent& event) override;

protected:
    void controlTouchMoved(CGPoint localPoint) override;
    void controlTouchUpInside(CGPoint localPoint) override;

private:
    float value_ = 0;
    float minimum_ = 0;
    float maximum_ = 1;
    bool continuous_ = true;
};

}  // namespace ui
