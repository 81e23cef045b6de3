#include "ui/UITableViewCell.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace {

using namespace ui;
using uitest::UITest;

graphics::UIImageRef imageOfSize(CGSize size) {
    graphics::UIGraphicsBeginImageContextWithOptions(size, true, 1);
    auto image = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    return image;
}

class UITableViewCellTest : public UITest {
protected:
    void SetUp() override { useDevice(320, 480); }
};

TEST_F(UITableViewCellTest, RowsWithCoversOfAnyShapeStartTheirTextsAtOnePlace) {
    struct Case {
        const char* what;
        CGSize image;
    } cases[] = {
        {"square", {44, 44}}, {"wide", {120, 44}}, {"tall", {30, 90}}, {"large", {600, 600}}, {"small", {20, 20}},
    };
    std::optional<CGFloat> textX;
    for (const auto& c : cases) {
        UITableViewCell cell(UITableViewCellStyle::Subtitle, std::nullopt);
        cell.setFrame({{0, 0}, {320, 44}});
        cell.textLabel()->setText(std::string("Title"));
        cell.detailTextLabel()->setText(std::string("Artist"));
        cell.imageView()->setImage(imageOfSize(c.image));
        cell.layoutSubviews();
        cell.contentView()->layoutSubviews();
        const CGRect text = cell.textLabel()->frame(), image = cell.imageView()->frame();
        if (!textX) textX = text.origin.x;
        EXPECT_DOUBLE_EQ(text.origin.x, *textX) << c.what;
        // The image keeps its shape, inside the row's square place before the text.
        EXPECT_NEAR(image.size.width / image.size.height, c.image.width / c.image.height, 1e-9) << c.what;
        EXPECT_LE(image.size.width, 44) << c.what;
        EXPECT_LE(image.size.height, 44) << c.what;
        EXPECT_LE(image.origin.x + image.size.width, text.origin.x) << c.what;
        EXPECT_NEAR(image.origin.y + image.size.height / 2, 22, 0.5) << c.what;
    }
}

}  // namespace
