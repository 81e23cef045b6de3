#include "kit/BadgeTableViewCell.h"

#include <algorithm>

#include "graphics/NSStringDrawing.h"
#include "graphics/UIBezierPath.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "ui/UILabel.h"

namespace kit {

namespace {

constexpr ui::CGFloat kBadgeHeight = 18;
constexpr ui::CGFloat kBadgePadding = 7;   // between the text and the lozenge's ends
constexpr ui::CGFloat kBadgeMargin = 10;   // between the badge and the content's right edge
constexpr ui::CGFloat kTextGap = 6;        // between the texts and the badge
constexpr ui::CGFloat kFontSize = 11;

ui::UIFontRef badgeFont() { return graphics::UIFont::boldSystemFontOfSize(kFontSize); }

}  // namespace

// The lozenge and its text; lives in the content view, on top of the labels.
class BadgeTableViewCell::BadgeView : public ui::UIView {
public:
    explicit BadgeView(BadgeTableViewCell& cell) : cell_(cell) {
        setBackgroundColor(nullptr);
        setOpaque(false);
        setUserInteractionEnabled(false);
    }

    void drawRect(ui::CGRect) override {
        if (!cell_.showsBadge()) return;
        const bool highlighted = (cell_.isSelected() || cell_.isHighlighted()) &&
                                 cell_.selectionStyle() != ui::UITableViewCellSelectionStyle::None &&
                                 !cell_.showsMultipleSelectionCheck();
        const ui::UIColorRef fill = highlighted ? cell_.badgeColorHighlighted() : cell_.badgeColor();
        ui::UIColorRef text = highlighted ? cell_.badgeColor() : cell_.backgroundColor();
        if (!text) text = graphics::UIColor::whiteColor();
        const ui::CGRect b = bounds();
        fill->setFill();
        graphics::UIBezierPath::bezierPathWithRoundedRectCornerRadius(b, b.size.height / 2)->fill();
        graphics::TextLayoutOptions options;
        options.alignment = graphics::NSTextAlignment::Center;
        options.lineBreakMode = graphics::NSLineBreakMode::ByTruncatingTail;
        options.numberOfLines = 1;
        options.singleLine = true;
        const ui::UIFontRef font = badgeFont();
        const ui::CGFloat lineHeight = graphics::measureText(*cell_.badgeString(), font, {0, 0}, options).height;
        graphics::drawText(*cell_.badgeString(),
                           {{kBadgePadding, (b.size.height - lineHeight) / 2},
                            {std::max<ui::CGFloat>(0, b.size.width - 2 * kBadgePadding), lineHeight}},
                           font, options, text);
    }

private:
    BadgeTableViewCell& cell_;  // the owner: this view lives inside it
};

BadgeTableViewCell::BadgeTableViewCell(ui::UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : ui::UITableViewCell(style, std::move(reuseIdentifier)),
      badgeColor_(graphics::UIColor::colorWithRedGreenBlueAlpha(0.530, 0.600, 0.738, 1)),
      badgeColorHighlighted_(graphics::UIColor::whiteColor()),
      badgeView_(std::make_shared<BadgeView>(*this)) {}

BadgeTableViewCell::~BadgeTableViewCell() = default;

void BadgeTableViewCell::setBadgeString(std::optional<std::string> text) {
    badgeString_ = std::move(text);
    layoutSubviews();
}

ui::CGRect BadgeTableViewCell::badgeRect() const {
    if (!showsBadge() || badgeView_->superview() != contentView()) return ui::CGRectZero;
    return badgeView_->convertRectToView(badgeView_->bounds(), this);
}

void BadgeTableViewCell::layoutSubviews() {
    ui::UITableViewCell::layoutSubviews();
    if (!showsBadge()) {
        if (badgeView_->superview()) badgeView_->removeFromSuperview();
        return;
    }
    const auto content = contentView();
    const ui::CGSize c = content->bounds().size;
    const ui::CGFloat textWidth = graphics::sizeWithFont(*badgeString_, badgeFont()).width;
    // At most half the row, so a long badge text cannot push the title out of sight.
    const ui::CGFloat width = std::min(std::max(textWidth + 2 * kBadgePadding, kBadgeHeight), c.width / 2);
    const ui::CGRect frame{{std::max<ui::CGFloat>(0, c.width - kBadgeMargin - width), (c.height - kBadgeHeight) / 2},
                           {width, kBadgeHeight}};
    badgeView_->setFrame(frame);
    if (badgeView_->superview() != content) content->addSubview(badgeView_);
    content->bringSubviewToFront(badgeView_);
    for (const auto& label : {textLabel(), detailTextLabel()}) {
        if (!label) continue;
        ui::CGRect f = label->frame();
        const ui::CGFloat limit = frame.origin.x - kTextGap;
        if (f.origin.x + f.size.width > limit) {
            f.size.width = std::max<ui::CGFloat>(0, limit - f.origin.x);
            label->setFrame(f);
        }
    }
}

}  // namespace kit
