#pragma once
// An on/off switch (51 x 31 points); a tap flips it and sends ValueChanged. Main thread only.

#include "ui/UIControl.h"

namespace ui {

class UISwitch : public UIControl {
public:
    UISwitch();
    explicit UISwitch(CGRect frame);

    bool isOn() const { return on_; }
    void setOn(bool on) { on_ = on; }

    CGSize sizeThatFits(CGSize) const override { return {51, 31}; }
    void drawRect(CGRect rect) override;

protected:
    void controlTouchUpInside(CGPoint localPoint) override;

private:
    bool on_ = false;
};

}  // namespace ui
