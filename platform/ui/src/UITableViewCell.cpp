#include "ui/UITableViewCell.h"

#include <algorithm>

#include "Draw.h"
#include "graphics/UIImage.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"

namespace ui {

using namespace graphics;

namespace {
constexpr CGFloat kMargin = 15;
constexpr CGFloat kEditingControl = 38;
constexpr CGFloat kDeleteButton = 82;

CGFloat accessoryWidth(UITableViewCellAccessoryType t) {
    switch (t) {
        case UITableViewCellAccessoryType::None: return 0;
        case UITableViewCellAccessoryType::DisclosureIndicator: return 33;
        case UITableViewCellAccessoryType::Checkmark: return 38;
        case UITableViewCellAccessoryType::DetailButton: return 52;
        case UITableViewCellAccessoryType::DetailDisclosureButton: return 67;
    }
    return 0;
}
}  // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : UIView(CGRect{{0, 0}, {320, metrics::kDefaultRowHeight}}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::whiteColor());
    contentView_ = std::make_shared<UIView>(bounds());
    imageView_ = std::make_shared<UIImageView>();
    textLabel_ = std::make_shared<UILabel>();
    textLabel_->setFont(UIFont::systemFontOfSize(18));
    if (style != UITableViewCellStyle::Default) {
        detailTextLabel_ = std::make_shared<UILabel>();
        bool subtitle = style == UITableViewCellStyle::Subtitle;
        detailTextLabel_->setFont(UIFont::systemFontOfSize(subtitle ? 12 : 17));
        detailTextLabel_->setTextColor(subtitle ? UIColor::blackColor() : draw::secondaryText());
        if (style == UITableViewCellStyle::Value1) detailTextLabel_->setTextAlignment(NSTextAlignment::Right);
        if (style == UITableViewCellStyle::Value2) {
            textLabel_->setFont(UIFont::boldSystemFontOfSize(12));
            textLabel_->setTextColor(draw::tint());
            textLabel_->setTextAlignment(NSTextAlignment::Right);
        }
    }
}

UITableViewCell::~UITableViewCell() = default;

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) {
    if (accessoryView_ && accessoryView_->superview().get() == this) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    layoutSubviews();
}

void UITableViewCell::setSelectedAnimated(bool selected, bool) { selected_ = selected; layoutSubviews(); }
void UITableViewCell::setHighlightedAnimated(bool highlighted, bool) {
    highlighted_ = highlighted;
    textLabel_->setHighlighted(highlighted);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(highlighted);
    imageView_->setHighlighted(highlighted);
}
void UITableViewCell::setEditingAnimated(bool editing, bool) {
    editing_ = editing;
    if (!editing) showsDeleteConfirmation_ = false;
    layoutSubviews();
}

void UITableViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    editing_ = false;
    showsDeleteConfirmation_ = false;
    textLabel_->setHighlighted(false);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(false);
}

bool UITableViewCell::showsEditingControl() const { return editing_ && editingStyle_ != UITableViewCellEditingStyle::None; }

CGRect UITableViewCell::editingControlRect() const {
    if (!showsEditingControl()) return CGRectZero;
    return {{0, 0}, {kEditingControl, bounds().size.height}};
}

CGRect UITableViewCell::deleteConfirmationRect() const {
    if (!showsDeleteConfirmation_) return CGRectZero;
    CGSize s = bounds().size;
    return {{s.width - kDeleteButton, 0}, {kDeleteButton, s.height}};
}

CGRect UITableViewCell::accessoryRect() const {
    CGSize s = bounds().size;
    if (showsDeleteConfirmation_) return CGRectZero;
    if (accessoryView_ && !editing_) {
        CGSize a = accessoryView_->frame().size;
        return {{s.width - kMargin - a.width, (s.height - a.height) / 2}, a};
    }
    CGFloat w = accessoryWidth(currentAccessoryType());
    if (w == 0) return CGRectZero;
    return {{s.width - w, 0}, {w, s.height}};
}

CGRect UITableViewCell::accessoryButtonRect() const {
    auto t = currentAccessoryType();
    if (t != UITableViewCellAccessoryType::DetailButton && t != UITableViewCellAccessoryType::DetailDisclosureButton) {
        return CGRectZero;
    }
    return accessoryRect();
}

void UITableViewCell::layoutSubviews() {
    CGSize s = bounds().size;
    if (contentView_->superview().get() != this) insertSubviewAtIndex(contentView_, 0);
    CGFloat left = showsEditingControl() ? kEditingControl : 0;
    CGFloat right = showsDeleteConfirmation_ ? kDeleteButton : accessoryRect().size.width + (accessoryView_ && !editing_ ? kMargin : 0);
    contentView_->setFrame({{left, 0}, {std::max<CGFloat>(0, s.width - left - right), s.height}});
    if (accessoryView_) {
        if (!editing_) {
            accessoryView_->setFrame(accessoryRect());
            if (accessoryView_->superview().get() != this) addSubview(accessoryView_);
        } else if (accessoryView_->superview().get() == this) {
            accessoryView_->removeFromSuperview();
        }
    }

    CGSize c = contentView_->bounds().size;
    CGFloat x = kMargin;
    if (imageView_->image()) {
        // One square place for every row's image, as high as the row, so that the texts of rows with
        // covers of any shape start at one place; a larger image is fitted into it (its shape kept), a
        // smaller one stands in its middle.
        CGSize is = imageView_->image()->size();
        const CGFloat side = c.height;
        CGFloat scale = is.width > 0 && is.height > 0 ? std::min<CGFloat>(1, std::min(side / is.width, side / is.height)) : 1;
        CGSize d{is.width * scale, is.height * scale};
        imageView_->setFrame({{kMargin + (side - d.width) / 2, (c.height - d.height) / 2}, d});
        if (imageView_->superview() != contentView_) contentView_->addSubview(imageView_);
        x = kMargin + side + kMargin;
    } else if (imageView_->superview() == contentView_) {
        imageView_->removeFromSuperview();
    }
    CGFloat width = std::max<CGFloat>(0, c.width - x - (right > 0 ? 0 : kMargin));
    if (textLabel_->superview() != contentView_) contentView_->addSubview(textLabel_);
    if (detailTextLabel_ && detailTextLabel_->superview() != contentView_) contentView_->addSubview(detailTextLabel_);
    bool hasDetail = detailTextLabel_ && detailTextLabel_->text() && !detailTextLabel_->text()->empty();
    switch (style_) {
        case UITableViewCellStyle::Default:
            textLabel_->setFrame({{x, 0}, {width, c.height}});
            break;
        case UITableViewCellStyle::Subtitle: {
            CGFloat th = textLabel_->font()->lineHeight() + 1;
            CGFloat dh = hasDetail ? detailTextLabel_->font()->lineHeight() + 1 : 0;
            CGFloat top = std::max<CGFloat>(0, (c.height - th - dh) / 2);
            textLabel_->setFrame({{x, top}, {width, th}});
            detailTextLabel_->setFrame({{x, top + th}, {width, dh}});
            break;
        }
        case UITableViewCellStyle::Value1:
            textLabel_->setFrame({{x, 0}, {width * 0.6, c.height}});
            detailTextLabel_->setFrame({{x + width * 0.6, 0}, {width * 0.4, c.height}});
            break;
        case UITableViewCellStyle::Value2:
            textLabel_->setFrame({{x, 0}, {70, c.height}});
            detailTextLabel_->setFrame({{x + 76, 0}, {std::max<CGFloat>(0, width - 76), c.height}});
            break;
    }
}

void UITableViewCell::drawRect(CGRect) {
    CGSize s = bounds().size;
    bool showSelection = selectionStyle_ != UITableViewCellSelectionStyle::None && (selected_ || highlighted_) &&
                         !showsMultipleSelectionCheck();
    if (showSelection) draw::fillRect(bounds(), draw::selectionGrey());
    if (separatorStyle_ != UITableViewCellSeparatorStyle::None) {
        draw::fillRect({{kMargin, s.height - 1}, {std::max<CGFloat>(0, s.width - kMargin), 1}},
                       separatorColor_ ? separatorColor_ : draw::separator());
    }
    if (showsEditingControl()) {
        CGRect circle{{8, (s.height - 22) / 2}, {22, 22}};
        switch (editingStyle_) {
            case UITableViewCellEditingStyle::Delete:
                draw::fillEllipse(circle, draw::destructiveRed());
                draw::fillRect({{circle.origin.x + 5, circle.origin.y + 10}, {12, 2}}, UIColor::whiteColor());
                break;
            case UITableViewCellEditingStyle::Insert:
                draw::fillEllipse(circle, draw::insertGreen());
                draw::addGlyph(CGRectInset(circle, 4, 4), UIColor::whiteColor());
                break;
            case UITableViewCellEditingStyle::InsertDelete:
                if (selected_) {
                    draw::fillEllipse(circle, draw::tint());
                    draw::checkmark(circle, UIColor::whiteColor());
                } else {
                    draw::strokeEllipse(circle, 1, draw::separator());
                }
                break;
            case UITableViewCellEditingStyle::None:
                break;
        }
    }
    if (showsDeleteConfirmation_) {
        CGRect r = deleteConfirmationRect();
        draw::fillRect(r, draw::destructiveRed());
        draw::textLine("Delete", r, UIFont::systemFontOfSize(17), UIColor::whiteColor(), NSTextAlignment::Center);
        return;
    }
    if (accessoryView_ && !editing_) return;
    CGRect a = accessoryRect();
    switch (currentAccessoryType()) {
        case UITableViewCellAccessoryType::None:
            break;
        case UITableViewCellAccessoryType::DisclosureIndicator:
            draw::chevronRight({{a.origin.x + 8, a.origin.y}, {8, a.size.height}}, draw::rgb(199, 199, 204));
            break;
        case UITableViewCellAccessoryType::Checkmark:
            draw::checkmark({{a.origin.x + 8, a.origin.y}, {14, a.size.height}}, draw::tint());
            break;
        case UITableViewCellAccessoryType::DetailButton:
            draw::infoButton({{a.origin.x + 15, a.origin.y}, {22, a.size.height}}, draw::tint());
            break;
        case UITableViewCellAccessoryType::DetailDisclosureButton:
            draw::infoButton({{a.origin.x + 15, a.origin.y}, {22, a.size.height}}, draw::tint());
            draw::chevronRight({{a.origin.x + 44, a.origin.y}, {8, a.size.height}}, draw::rgb(199, 199, 204));
            break;
    }
}

}  // namespace ui
