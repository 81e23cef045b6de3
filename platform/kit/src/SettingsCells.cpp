#include "SettingsCells.h"

#include <algorithm>

#include "graphics/NSStringDrawing.h"
#include "ui/UILabel.h"

namespace kit::detail {

namespace {
constexpr ui::CGFloat kMargin = 15;
constexpr ui::CGFloat kGap = 10;
constexpr ui::CGFloat kControlHeight = 31;
}  // namespace

SettingsTextFieldCell::SettingsTextFieldCell(std::string reuseIdentifier)
    : UITableViewCell(ui::UITableViewCellStyle::Default, std::move(reuseIdentifier)),
      field_(std::make_shared<ui::UITextField>()) {
    field_->setTextAlignment(ui::NSTextAlignment::Right);
}

void SettingsTextFieldCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    auto content = contentView();
    if (field_->superview() != content) content->addSubview(field_);
    const ui::CGSize c = content->bounds().size;
    const auto& title = textLabel()->text();
    ui::CGFloat left = kMargin;
    if (title && !title->empty()) {
        // The title keeps its own width, up to half of the row; the field takes the rest.
        ui::CGFloat w = graphics::sizeWithFont(*title, textLabel()->font()).width;
        w = std::min(w, c.width / 2);
        textLabel()->setFrame({{kMargin, 0}, {w, c.height}});
        left = kMargin + w + kGap;
    }
    const ui::CGFloat h = std::min(kControlHeight, c.height);
    field_->setFrame({{left, (c.height - h) / 2}, {std::max<ui::CGFloat>(0, c.width - left - kMargin), h}});
}

SettingsSliderCell::SettingsSliderCell(std::string reuseIdentifier)
    : UITableViewCell(ui::UITableViewCellStyle::Default, std::move(reuseIdentifier)),
      slider_(std::make_shared<ui::UISlider>()) {}

void SettingsSliderCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    auto content = contentView();
    if (slider_->superview() != content) content->addSubview(slider_);
    const ui::CGSize c = content->bounds().size;
    const ui::CGFloat h = std::min(kControlHeight, c.height);
    slider_->setFrame({{kMargin, (c.height - h) / 2}, {std::max<ui::CGFloat>(0, c.width - 2 * kMargin), h}});
}

}  // namespace kit::detail
