#pragma once
// A push button: a title and/or an image per control state, drawn centred, over an optional background
// image. Sends TouchUpInside when tapped. Main thread only.

#include <map>
#include <optional>
#include <string>

#include "ui/UIControl.h"

namespace ui {

class UILabel;
class UIImageView;

enum class UIButtonType { Custom = 0, RoundedRect = 1, System = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

class UIButton : public UIControl {
public:
    UIButton();
    explicit UIButton(CGRect frame);
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);

    UIButtonType buttonType() const { return type_; }

    // Per-state values; a state without its own value shows the Normal state's.
    void setTitleForState(std::optional<std::string> title, UIControlState state);
    std::optional<std::string> titleForState(UIControlState state) const;
    void setTitleColorForState(UIColorRef color, UIControlState state);
    UIColorRef titleColorForState(UIControlState state) const;
    void setImageForState(UIImageRef image, UIControlState state);
    UIImageRef imageForState(UIControlState state) const;
    void setBackgroundImageForState(UIImageRef image, UIControlState state);
    UIImageRef backgroundImageForState(UIControlState state) const;
    // The values for the current state.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    UIImageRef currentImage() const { return imageForState(state()); }

    // The label whose font and line breaking the title is drawn with (its text follows the title).
    std::shared_ptr<UILabel> titleLabel();

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;

private:
    template <class V>
    static V lookup(const std::map<UIControlState, V>& m, UIControlState state);
    UIButtonType type_ = UIButtonType::Custom;
    std::map<UIControlState, std::optional<std::string>> titles_;
    std::map<UIControlState, UIColorRef> titleColors_;
    std::map<UIControlState, UIImageRef> images_;
    std::map<UIControlState, UIImageRef> backgroundImages_;
    std::shared_ptr<UILabel> titleLabel_;
};

}  // namespace ui
