#include "ui/UIToolbar.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"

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

}  // namespace
