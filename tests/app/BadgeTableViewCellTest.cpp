// The list cells' badge: an empty or absent badge draws nothing and takes no room; a badge sits at the
// right, in both styles the lists use, and the texts give way to it.

#include <gtest/gtest.h>

#include "dispatch/TestMainLoop.h"
#include "graphics/CGImage.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "kit/BadgeTableViewCell.h"
#include "ui/UILabel.h"

namespace apptest {
namespace {

using kit::BadgeTableViewCell;
using ui::UITableViewCellStyle;

std::shared_ptr<BadgeTableViewCell> makeCell(UITableViewCellStyle style, std::optional<std::string> badge) {
    auto cell = std::make_shared<BadgeTableViewCell>(style, "Cell");
    cell->setFrame(ui::CGRectMake(0, 0, 320, 44));
    cell->textLabel()->setText(std::string("A title long enough to reach the badge's place at the right of the row"));
    if (auto detail = cell->detailTextLabel()) detail->setText(std::string("And a subtitle that is long as well, too"));
    cell->setBadgeString(std::move(badge));
    cell->layoutSubviews();
    return cell;
}

std::vector<std::uint32_t> render(const std::shared_ptr<BadgeTableViewCell>& cell) {
    graphics::UIGraphicsBeginImageContextWithOptions(cell->bounds().size, true, 1);
    cell->layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
    auto image = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    const auto& bitmap = *image->CGImage();
    return std::vector<std::uint32_t>(bitmap.pixels(), bitmap.pixels() + bitmap.width() * bitmap.height());
}

TEST(BadgeTableViewCellTest, NoBadgeOrAnEmptyOneDrawsNothing) {
    dispatch::TestMainLoop loop;
    for (auto style : {UITableViewCellStyle::Default, UITableViewCellStyle::Subtitle}) {
        auto none = makeCell(style, std::nullopt);
        auto empty = makeCell(style, std::string());
        EXPECT_FALSE(empty->showsBadge());
        EXPECT_EQ(empty->badgeRect().size.width, 0);
        EXPECT_EQ(empty->textLabel()->frame(), none->textLabel()->frame());
        EXPECT_EQ(render(empty), render(none));
        auto plain = std::make_shared<ui::UITableViewCell>(style, "Cell");
        plain->setFrame(ui::CGRectMake(0, 0, 320, 44));
        plain->textLabel()->setText(none->textLabel()->text());
        if (auto detail = plain->detailTextLabel()) detail->setText(none->detailTextLabel()->text());
        plain->layoutSubviews();
        EXPECT_EQ(none->textLabel()->frame(), plain->textLabel()->frame()) << "looks like a plain cell";
    }
}

TEST(BadgeTableViewCellTest, ABadgeSitsAtTheRightAndTheTextsGiveWay) {
    dispatch::TestMainLoop loop;
    for (auto style : {UITableViewCellStyle::Default, UITableViewCellStyle::Subtitle}) {
        auto cell = makeCell(style, std::string("12"));
        ASSERT_TRUE(cell->showsBadge());
        const auto badge = cell->badgeRect();
        EXPECT_GT(badge.size.width, 0);
        EXPECT_GT(badge.origin.x, 320 / 2);
        EXPECT_LE(badge.origin.x + badge.size.width, 320);
        const auto title = cell->textLabel()->frame();
        EXPECT_LE(title.origin.x + title.size.width, badge.origin.x);
        if (auto detail = cell->detailTextLabel()) {
            EXPECT_LE(detail->frame().origin.x + detail->frame().size.width, badge.origin.x);
        }
        EXPECT_NE(render(cell), render(makeCell(style, std::nullopt)));
        // Taking the badge away gives the room back.
        cell->setBadgeString(std::nullopt);
        EXPECT_EQ(cell->badgeRect().size.width, 0);
        EXPECT_EQ(cell->textLabel()->frame(), makeCell(style, std::nullopt)->textLabel()->frame());
    }
}

}  // namespace
}  // namespace apptest
