#pragma once
// A table cell with a count badge: a short text (usually a number) in a rounded lozenge at the right of
// the row, before any accessory. The texts give way to the badge, so they never run under it. No badge
// text, or an empty one, draws nothing and takes no room: the cell then looks like a plain cell of its
// style. Any of the platform's cell styles works; the lists use the default and subtitle styles.
//
// Colours: the badge is drawn in badgeColor (a grey-blue by default), or badgeColorHighlighted while the
// row shows as selected or highlighted (white by default), its text in the cell's background colour
// (white when it has none) or, highlighted, in badgeColor. Main thread only, like every view.

#include <memory>
#include <optional>
#include <string>

#include "ui/UITableViewCell.h"

namespace kit {

class BadgeTableViewCell : public ui::UITableViewCell {
public:
    // initWithStyle:reuseIdentifier:
    BadgeTableViewCell(ui::UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    ~BadgeTableViewCell() override;

    const std::optional<std::string>& badgeString() const { return badgeString_; }
    void setBadgeString(std::optional<std::string> text);
    const ui::UIColorRef& badgeColor() const { return badgeColor_; }
    void setBadgeColor(ui::UIColorRef color) { badgeColor_ = std::move(color); }
    const ui::UIColorRef& badgeColorHighlighted() const { return badgeColorHighlighted_; }
    void setBadgeColorHighlighted(ui::UIColorRef color) { badgeColorHighlighted_ = std::move(color); }

    // Where the badge is drawn, in the cell's coordinates; empty when there is no badge.
    ui::CGRect badgeRect() const;
    bool showsBadge() const { return badgeString_ && !badgeString_->empty(); }

    void layoutSubviews() override;

private:
    class BadgeView;
    std::optional<std::string> badgeString_;
    ui::UIColorRef badgeColor_;
    ui::UIColorRef badgeColorHighlighted_;
    std::shared_ptr<BadgeView> badgeView_;
};

}  // namespace kit
