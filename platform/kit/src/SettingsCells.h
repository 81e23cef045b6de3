#pragma once
// The settings screen's cells that hold a control inside the row. Internal to kit.

#include <memory>

#include "ui/UISlider.h"
#include "ui/UITableViewCell.h"
#include "ui/UITextField.h"

namespace kit::detail {

// The title in the text label at the left, the field over the rest of the row.
class SettingsTextFieldCell : public ui::UITableViewCell {
public:
    explicit SettingsTextFieldCell(std::string reuseIdentifier);
    const std::shared_ptr<ui::UITextField>& textField() const { return field_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::UITextField> field_;
};

// A slider across the row (slider rows have no title, as in the phone's Settings).
class SettingsSliderCell : public ui::UITableViewCell {
public:
    explicit SettingsSliderCell(std::string reuseIdentifier);
    const std::shared_ptr<ui::UISlider>& slider() const { return slider_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::UISlider> slider_;
};

}  // namespace kit::detail
