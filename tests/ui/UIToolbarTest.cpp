#include "ui/UIToolbar.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "graphics/NSStringDrawing.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace {

using namespace ui;
using uitest::UITest;

class UIToolbarTest : public UITest {
protected:
    void SetUp() override { useDevice(320, 480); }

    std::shared_ptr<UIBarButtonItem> item(const std::string& title, int* taps) {
        return UIBarButtonItem::initWithTitleStyleTargetAction(title, UIBarButtonItemStyle::Bordered,
                                                               [taps](UIBarButtonItem&) { ++*taps; });
    }
};

TEST_F(UIToolbarTest, NavigationToolbarShowsTheTopScreensItemsAtTheBottomAndShortensItsView) {
    auto root = std::make_shared<UIViewController>();
    auto nav = UINavigationController::initWithRootViewController(root);
    auto window = show(nav);
    const CGRect full = root->view()->frame();
    ASSERT_TRUE(nav->isToolbarHidden());

    int exports = 0, zips = 0;
    auto exportItem = item("Export", &exports);
    auto zipItem = item("Export as zip", &zips);
    root->setToolbarItems({UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem::FlexibleSpace, nullptr),
                           exportItem, zipItem});
    EXPECT_EQ(dumpScreen().find("Export"), std::string::npos) << "a hidden toolbar shows nothing";

    nav->setToolbarHiddenAnimated(false, true);
    const CGRect bar = nav->toolbar()->frame();
    EXPECT_EQ(bar.origin.y + bar.size.height, nav->view()->bounds().size.height);
    EXPECT_EQ(bar.size.width, nav->view()->bounds().size.width);
    EXPECT_EQ(root->view()->frame().size.height, full.size.height - UIToolbar::kHeight);
    EXPECT_EQ(root->view()->frame().origin.y + root->view()->frame().size.height, bar.origin.y);

    // The flexible space pushes the buttons to the right end, in order.
    const CGRect e = nav->toolbar()->rectForItem(*exportItem), z = nav->toolbar()->rectForItem(*zipItem);
    EXPECT_LT(e.origin.x + e.size.width, z.origin.x + 0.5);
    EXPECT_NEAR(z.origin.x + z.size.width, bar.size.width - 12, 0.5);

    const std::string dump = dumpScreen();
    EXPECT_NE(dump.find("Button: \"Export\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Button: \"Export as zip\""), std::string::npos) << dump;
    EXPECT_TRUE(EventInjection::tapText("Export as zip"));
    EXPECT_TRUE(EventInjection::tapText("Export"));
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(zips, 1);

    exportItem->setEnabled(false);
    nav->toolbar()->syncItems();
    EXPECT_TRUE(EventInjection::tapText("Export"));
    EXPECT_FALSE(nav->toolbar()->tapItem(*exportItem));
    EXPECT_EQ(exports, 1) << "a disabled item does not run";

    nav->setToolbarHidden(true);
    EXPECT_EQ(root->view()->frame(), full);
    EXPECT_FALSE(EventInjection::tapText("Export as zip"));
}

TEST_F(UIToolbarTest, ItemsFollowTheTopScreenAndChangesShowAtOnce) {
    auto root = std::make_shared<UIViewController>();
    auto nav = UINavigationController::initWithRootViewController(root);
    auto window = show(nav);
    nav->setToolbarHidden(false);
    int taps = 0;
    root->setToolbarItems({item("One", &taps)});
    EXPECT_EQ(nav->toolbar()->items().size(), 1u) << "the top screen's new items show at once";

    auto detail = std::make_shared<UIViewController>();
    nav->pushViewControllerAnimated(detail, false);
    EXPECT_TRUE(nav->toolbar()->items().empty());
    EXPECT_FALSE(EventInjection::tapText("One"));
    detail->setToolbarItems({item("Two", &taps)});
    EXPECT_TRUE(EventInjection::tapText("Two"));

    nav->popViewControllerAnimated(false);
    root->setToolbarItemsAnimated({item("Three", &taps), item("Four", &taps)}, true);
    EXPECT_TRUE(EventInjection::tapText("Four"));
    EXPECT_FALSE(EventInjection::tapText("Two"));
    EXPECT_EQ(taps, 2);
}

TEST_F(UIToolbarTest, SpacesTakeNoTapsAndItemsStandSideBySideWithoutFlexibleSpace) {
    UIToolbar bar({{0, 0}, {320, UIToolbar::kHeight}});
    int taps = 0;
    auto a = item("A", &taps), b = item("B", &taps);
    auto fixed = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem::FixedSpace, nullptr);
    bar.setItems({a, fixed, b, nullptr});
    ASSERT_EQ(bar.items().size(), 3u) << "none items are dropped";
    const CGRect ra = bar.rectForItem(*a), rb = bar.rectForItem(*b);
    EXPECT_EQ(ra.origin.x, 12);
    EXPECT_GT(rb.origin.x, ra.origin.x + ra.size.width);
    EXPECT_TRUE(CGRectIsEmpty(bar.rectForItem(*fixed)));
    EXPECT_FALSE(bar.tapItem(*fixed));
    EXPECT_TRUE(bar.tapItem(*b));
    EXPECT_EQ(taps, 1);
}

// The multiple-selection bar of the song lists: two bordered items between flexible spaces.
TEST_F(UIToolbarTest, ItemsBetweenFlexibleSpacesStandApartWithTheirTitlesWhole) {
    UIToolbar bar({{0, 0}, {320, UIToolbar::kHeight}});
    int taps = 0;
    auto flex = [] { return UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem::FlexibleSpace, nullptr); };
    auto a = item("Export", &taps), b = item("Export as zip", &taps);
    bar.setItems({flex(), a, b, flex()});
    const CGRect ra = bar.rectForItem(*a), rb = bar.rectForItem(*b);
    EXPECT_GE(rb.origin.x - (ra.origin.x + ra.size.width), 8) << "the bar's gap between two items";
    EXPECT_NEAR(ra.origin.x, 320 - (rb.origin.x + rb.size.width), 1) << "centred between the spaces";

    // The picture: the bar drawn at scale 2 has the titles' ink in two runs of columns, each as wide as
    // the whole title (a shortened "Export as …" is narrower), the first ending well before the second.
    const CGFloat scale = 2;
    graphics::UIGraphicsBeginImageContextWithOptions(bar.bounds().size, true, scale);
    bar.layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
    auto picture = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    ASSERT_TRUE(picture);
    const auto& bitmap = *picture->CGImage();
    std::vector<bool> ink(static_cast<std::size_t>(bitmap.width()), false);
    for (int x = 0; x < bitmap.width(); ++x) {
        for (int y = 0; y < bitmap.height(); ++y) {
            auto c = bitmap.colorAt(x, y);
            // The tint is blue; the bar is a light grey.
            if (c.b - c.r > 60) ink[static_cast<std::size_t>(x)] = true;
        }
    }
    // Runs of ink with gaps up to 8 points (the spaces between words) joined.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < bitmap.width(); ++x) {
        if (!ink[static_cast<std::size_t>(x)]) continue;
        if (!runs.empty() && x - runs.back().second <= 8 * scale) runs.back().second = x;
        else runs.emplace_back(x, x);
    }
    std::string found;
    for (auto& [from, to] : runs) found += " " + std::to_string(from) + "-" + std::to_string(to);
    ASSERT_EQ(runs.size(), 2u) << "two titles, apart:" << found;
    auto font = graphics::UIFont::systemFontOfSize(18);
    const CGFloat wholeA = graphics::sizeWithFont("Export", font).width * scale;
    const CGFloat wholeB = graphics::sizeWithFont("Export as zip", font).width * scale;
    EXPECT_NEAR(runs[0].second - runs[0].first, wholeA, 4 * scale);
    EXPECT_NEAR(runs[1].second - runs[1].first, wholeB, 4 * scale) << "\"Export as zip\" whole";
    EXPECT_GE(runs[1].first - runs[0].second, 16 * scale);
}

}  // namespace
