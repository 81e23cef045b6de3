#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "UITestSupport.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace {

using namespace ui;
using uitest::UITest;
using IP = NSIndexPath;
using RGBA = graphics::CGImage::RGBA;

class Songs : public UITableViewController {
public:
    UIImageRef art;
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return 3; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, const IP& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Subtitle, "Cell");
        cell->textLabel()->setText("Song " + std::to_string(ip.row()));
        cell->detailTextLabel()->setText("Artist");
        cell->imageView()->setImage(ip.row() == 2 ? art : nullptr);
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
};

UIImageRef solidImage(CGSize size, const UIColorRef& color) {
    graphics::UIGraphicsBeginImageContextWithOptions(size, false, 1);
    color->setFill();
    graphics::UIRectFill({{0, 0}, size});
    auto image = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    return image;
}

class RenderTest : public UITest {};

// A small screen (status bar, navigation bar, a table with a selected row and an artwork, a tab bar)
// rendered through the window's layer, written as PNG and read back: pixels at chosen places show each
// part in its place and colour.
TEST_F(RenderTest, WindowRendersItsScreenToPNG) {
    useDevice(320, 480);
    auto songs = std::make_shared<Songs>();
    songs->art = solidImage({30, 30}, graphics::UIColor::redColor());
    songs->setTitle("Songs");
    auto nav = UINavigationController::initWithRootViewController(songs);
    nav->tabBarItem()->setTitle("Songs");
    auto about = std::make_shared<UIViewController>();
    about->tabBarItem()->setTitle("About");
    about->tabBarItem()->setBadgeValue("2");
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({nav, about});
    auto header = std::make_shared<UILabel>(CGRectMake(0, 0, 320, 30));
    header->setText("Header");
    header->layer().setBorderWidth(1);
    auto window = show(tabs);
    songs->tableView()->setTableHeaderView(header);
    songs->tableView()->selectRowAtIndexPathAnimatedScrollPosition(IP(0, 1), false, UITableViewScrollPosition::None);

    CGSize size = window->bounds().size;
    graphics::UIGraphicsBeginImageContextWithOptions(size, false, 1);
    window->layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
    auto rendered = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    ASSERT_TRUE(rendered);
    auto png = graphics::UIImagePNGRepresentation(rendered);
    ASSERT_TRUE(png);
    if (const char* dir = std::getenv("LUMARC_BUILD_DIR")) {
        std::ofstream(std::string(dir) + "/ui-render-sample.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    auto image = graphics::UIImage::imageWithData(*png);
    ASSERT_TRUE(image);
    auto bitmap = image->CGImage();
    ASSERT_EQ(bitmap->width(), 320);
    ASSERT_EQ(bitmap->height(), 480);
    auto at = [&](int x, int y) { return bitmap->colorAt(x, y); };
    // Whether any pixel of the rectangle is dark (text drawn there).
    auto hasInk = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(x, y).r < 100 && at(x, y).g < 100 && at(x, y).b < 100) return true;
        return false;
    };

    EXPECT_EQ(at(5, 10), (RGBA{0, 0, 0, 255})) << "status bar";
    EXPECT_EQ(at(5, 30), (RGBA{248, 248, 248, 255})) << "navigation bar";
    EXPECT_TRUE(hasInk(130, 30, 190, 58)) << "the title in the middle of the bar";
    EXPECT_FALSE(hasInk(10, 30, 100, 58)) << "no back button on the root";
    // The table starts at y 64: the header (30, with a black border), then rows of 44.
    EXPECT_EQ(at(0, 80), (RGBA{0, 0, 0, 255})) << "header border";
    EXPECT_TRUE(hasInk(10, 68, 80, 90)) << "header text";
    EXPECT_EQ(at(250, 100), (RGBA{255, 255, 255, 255})) << "row 0 is not selected";
    EXPECT_EQ(at(250, 160), (RGBA{217, 217, 217, 255})) << "row 1 is selected";
    EXPECT_EQ(at(100, 137), (RGBA{200, 199, 204, 255})) << "separator under row 0";
    EXPECT_EQ(at(30, 203), (RGBA{255, 0, 0, 255})) << "row 2's artwork";
    EXPECT_TRUE(hasInk(60, 182, 150, 205)) << "row 2's text beside its artwork";
    EXPECT_TRUE(hasInk(15, 94, 100, 120)) << "row 0's text without artwork starts at the margin";
    EXPECT_EQ(at(5, 470), (RGBA{248, 248, 248, 255})) << "tab bar";
    EXPECT_EQ(at(5, 431), (RGBA{178, 178, 178, 255})) << "the tab bar's top line";
    // The badge of the second tab (slot 160..320, badge right of its middle).
    EXPECT_EQ(at(250, 442), (RGBA{255, 59, 48, 255})) << "badge";
}

TEST_F(RenderTest, AlphaCornersAndHiddenViews) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 40, 40));
    root->setBackgroundColor(graphics::UIColor::whiteColor());
    auto rounded = std::make_shared<UIView>(CGRectMake(0, 0, 40, 40));
    rounded->setBackgroundColor(graphics::UIColor::blueColor());
    rounded->layer().setCornerRadius(10);
    rounded->layer().setMasksToBounds(true);
    auto faded = std::make_shared<UIView>(CGRectMake(20, 20, 20, 20));
    faded->setBackgroundColor(graphics::UIColor::blackColor());
    faded->setAlpha(0.5);
    auto hidden = std::make_shared<UIView>(CGRectMake(0, 20, 10, 10));
    hidden->setBackgroundColor(graphics::UIColor::redColor());
    hidden->setHidden(true);
    root->addSubview(rounded);
    rounded->addSubview(faded);
    root->addSubview(hidden);

    graphics::UIGraphicsBeginImageContextWithOptions({40, 40}, false, 1);
    root->layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
    auto image = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    auto bitmap = image->CGImage();
    EXPECT_EQ(bitmap->colorAt(0, 0), (RGBA{255, 255, 255, 255})) << "the rounded corner shows what is behind";
    EXPECT_EQ(bitmap->colorAt(20, 5), (RGBA{0, 0, 255, 255}));
    RGBA f = bitmap->colorAt(25, 25);
    EXPECT_NEAR(f.b, 128, 2) << "half of black over blue";
    EXPECT_EQ(f.r, 0);
    EXPECT_EQ(bitmap->colorAt(39, 39), (RGBA{255, 255, 255, 255})) << "clipped to the rounded corner";
    EXPECT_EQ(bitmap->colorAt(5, 25), (RGBA{0, 0, 255, 255})) << "a hidden view draws nothing";
}

// A view's background is not filled where opaque subviews paint over it, and the picture is the same
// as drawing the background whole, then each subview over it: subviews at fractional places, partly
// outside, turned, faded, rounded, hidden, translucent, nested, at several scales.
TEST_F(RenderTest, BackgroundUnderOpaqueSubviewsLooksAsIfFilledWhole) {
    auto view = [](CGRect frame, const UIColorRef& colour) {
        auto v = std::make_shared<UIView>(frame);
        v->setBackgroundColor(colour);
        return v;
    };
    const auto white = graphics::UIColor::whiteColor();
    auto root = view(CGRectMake(0, 0, 40, 30), white);
    root->layer().setCornerRadius(4);
    std::vector<std::shared_ptr<UIView>> children = {
        view(CGRectMake(1.25, 2.5, 10.5, 7.75), graphics::UIColor::blueColor()),
        view(CGRectMake(30.3, -3, 20, 8.2), graphics::UIColor::redColor()),
        view(CGRectMake(3, 12, 8, 8), graphics::UIColor::greenColor()),
        view(CGRectMake(14, 12, 8, 8), graphics::UIColor::blackColor()),
        view(CGRectMake(25, 12, 8, 8), graphics::UIColor::blueColor()),
        view(CGRectMake(3, 22, 8, 6), graphics::UIColor::redColor()),
        view(CGRectMake(14, 22, 8, 6), graphics::UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, 0.5)),
        view(CGRectMake(25.5, 21.5, 12, 7), graphics::UIColor::greenColor()),
    };
    children[2]->setTransform(graphics::CGAffineTransformMakeRotation(0.4));
    children[3]->setAlpha(0.5);
    children[4]->layer().setCornerRadius(3);
    children[5]->setHidden(true);
    children[7]->addSubview(view(CGRectMake(2.5, 1.5, 6, 4), graphics::UIColor::blackColor()));
    for (const auto& child : children) root->addSubview(child);

    for (const CGFloat scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        graphics::UIGraphicsBeginImageContextWithOptions({40, 30}, true, scale);
        root->layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
        auto drawn = graphics::UIGraphicsGetImageFromCurrentImageContext()->CGImage();
        graphics::UIGraphicsEndImageContext();

        // The reference: the root alone, then each subview drawn over it by itself.
        for (const auto& child : children) child->removeFromSuperview();
        graphics::UIGraphicsBeginImageContextWithOptions({40, 30}, true, scale);
        auto c = graphics::UIGraphicsGetCurrentContext();
        root->layer().renderInContext(c);
        for (const auto& child : children) {
            graphics::CGContextSaveGState(c);
            graphics::CGContextConcatCTM(c, child->transformToSuperview());
            graphics::CGContextTranslateCTM(c, child->bounds().origin.x, child->bounds().origin.y);
            child->layer().renderInContext(c);  // fades, clips and hides the child as its superview would
            graphics::CGContextRestoreGState(c);
        }
        auto reference = graphics::UIGraphicsGetImageFromCurrentImageContext()->CGImage();
        graphics::UIGraphicsEndImageContext();
        for (const auto& child : children) root->addSubview(child);

        ASSERT_EQ(drawn->width(), reference->width());
        int differing = 0;
        for (int y = 0; y < drawn->height(); ++y) {
            for (int x = 0; x < drawn->width(); ++x) differing += drawn->pixelAt(x, y) != reference->pixelAt(x, y);
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
