#include "ui/UISwitch.h"

#include "Draw.h"

namespace ui {

using namespace graphics;

UISwitch::UISwitch() : UISwitch(CGRectZero) {}
UISwitch::UISwitch(CGRect frame) : UIControl({frame.origin, {51, 31}}) {}

void UISwitch::controlTouchUpInside(CGPoint) {
    on_ = !on_;
    sendActionsForControlEvents(UIControlEvents::ValueChanged);
}

void UISwitch::drawRect(CGRect) {
    CGRect b{{0, 0}, {51, 31}};
    draw::fillRoundedRect(b, 15.5, on_ ? draw::insertGreen() : draw::rgb(229, 229, 234));
    CGRect knob{{on_ ? 21.0 : 1.0, 1}, {29, 29}};
    draw::fillEllipse(knob, UIColor::whiteColor());
    draw::strokeEllipse(knob, 0.5, draw::barLine());
}

}  // namespace ui
