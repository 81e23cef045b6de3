/*
 * Starts the whole application on a simulated device and checks the screen structure that its
 * delegate has built. A helper in the fixture prepares library and bundle, launches by class name
 * and runs the event loop until it is idle; the tests then walk from the window through the ad
 * frame and the tab bar to the single lists. One test makes a bare delegate instead, to separate
 * what its construction sets from what start-up adds. Banner manager, ad unit and About hooks are
 * shared by the whole process, so the fixture resets them after each test.
 */
#include "app/LumarcAppDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "DelvoEngine/AboutViewController.h"
#include "ads/AdBannerController.h"
#include "ads/AdUnitSettings.h"
#include "app/AboutHooks.h"
#include "app/ViewController.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/UIImage.h"
#include "support/AppBundle.h"
#include "ui/UIApplication.h"
#include "ui/UIApplicationMain.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBarController.h"
#include "ui/UIWindow.h"
#include "support/VersionTestName.h"

namespace {

using lumarc::LumarcAppDelegate;

// Serves both plain and parameterized tests. GetParam may be called only in the TEST_P body; the
// TEST_F tests pass their version to start themselves.
class LumarcAppDelegateTest : public apptest::AppTest, public ::testing::WithParamInterface<const char*> {
protected:
    // This body runs before the base fixture is torn down, so the shared manager is released while
    // the members of AppTest still exist.
    ~LumarcAppDelegateTest() override {
        ads::AdBannerController::resetSharedManager();
        ads::AdBannerController::setAdUnitID(std::nullopt);
        delvo::AboutViewController::setProductHooks(nullptr);
    }

    // The application started by its delegate class name on a device of the version, with the
    // assembled bundle installed, and the first turn of the loop run (the banner and the
    // interstitial have answered).
    std::shared_ptr<LumarcAppDelegate> start(const std::string& version) {
        useLibrary(version);
        testsupport::installAppBundle(*device_);
        // The launch below gets nothing but a class name, so the class has to be registered first.
        lumarc::registerLumarcAppDelegate();
        auto app = ui::UIApplicationLaunch(lumarc::kLumarcAppDelegateClassName);
        // A failed launch and a delegate of another class both come back as null, which is why
        // each caller asserts the result before using it.
        if (!app) return nullptr;
        loop_.runUntilIdle();
        return std::dynamic_pointer_cast<LumarcAppDelegate>(app->delegate());
    }
};

TEST_F(LumarcAppDelegateTest, ProductNumberBannerUnitAndAboutHooksAreSetWhenTheDelegateIsMade) {
    // Cleared first, so that the unit found below can only come from making the delegate.
    ads::AdBannerController::setAdUnitID(std::nullopt);
    LumarcAppDelegate delegate;
    EXPECT_EQ(delegate.application(), 1u);
    EXPECT_EQ(ads::AdBannerController::adUnitID(), ads::AdUnitSettings::configuredBannerAdUnitID());
    EXPECT_TRUE(std::dynamic_pointer_cast<lumarc::AboutHooks>(delvo::AboutViewController::productHooks()));
    EXPECT_FALSE(delegate.window()) << "nothing else happens before start-up";
}

TEST_P(LumarcAppDelegateTest, TabsSongsAlbumsArtistsAboutInsideTheAdFrame) {
    const std::string version = GetParam();
    auto delegate = start(version);
    ASSERT_TRUE(delegate);
    auto window = delegate->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKeyWindow());

    auto frame = std::dynamic_pointer_cast<ads::AdBannerController>(window->rootViewController());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame, ads::AdBannerController::sharedManager());
    auto tabs = std::dynamic_pointer_cast<ui::UITabBarController>(frame->contentViewController());
    ASSERT_TRUE(tabs);
    EXPECT_FALSE(delegate->tabBarController()) << "the engine's own tab bar field stays empty";

    struct Tab {
        std::string title, image;
        int artworkType;  // -1: the About screen
    };
    // The numbers follow the list types, not the tab positions: 0 is albums, 1 artists and 2
    // songs, so Songs stands first with type 2.
    const std::vector<Tab> expected{{"Songs", "898-music-note", 2},
                                    {"Albums", "841-music-playlist", 0},
                                    {"Artists", "895-user-group", 1},
                                    {"About", "724-info", -1}};
    // A plain text comparison is enough because 6.1 is the only version in the list below 6.9.
    // Adding another such version means changing this line.
    const bool selectedImages = version != "6.1";
    ASSERT_EQ(tabs->viewControllers().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        auto nav = std::dynamic_pointer_cast<ui::UINavigationController>(tabs->viewControllers()[i]);
        ASSERT_TRUE(nav);
        ASSERT_EQ(nav->viewControllers().size(), 1u);
        auto root = nav->viewControllers().front();
        if (expected[i].artworkType >= 0) {
            auto list = std::dynamic_pointer_cast<lumarc::ViewController>(root);
            ASSERT_TRUE(list);
            EXPECT_EQ(list->artworkType(), expected[i].artworkType);
        } else {
            auto about = std::dynamic_pointer_cast<delvo::AboutViewController>(root);
            ASSERT_TRUE(about);
            EXPECT_EQ(about->displayId(), 0);
            EXPECT_EQ(about->tableView()->style(), ui::UITableViewStyle::Grouped);
        }
        auto item = nav->tabBarItem();
        EXPECT_EQ(item->title(), expected[i].title);
        // Asserted before the comparison, because two empty images would also compare equal.
        ASSERT_TRUE(item->image());
        EXPECT_EQ(item->image(), graphics::UIImage::imageNamed(expected[i].image));
        if (selectedImages) {
            ASSERT_TRUE(item->selectedImage());
            EXPECT_EQ(item->selectedImage(), graphics::UIImage::imageNamed(expected[i].image + "-selected"));
        } else {
            EXPECT_FALSE(item->selectedImage()) << "no selected images below 6.9";
        }
    }
    EXPECT_EQ(tabs->selectedIndex(), 0u) << "Songs shows first";

    EXPECT_EQ(frame->bannerPosition(), ads::AdBannerPosition::Bottom);
    ASSERT_TRUE(frame->isBannerShown());
    // The banner's frame is measured in the coordinates of this view, hence its bounds. With an
    // area of 320 by 480 and a banner 50 high, the banner starts at 430 and the tabs fill 320 by
    // 430.
    const ui::CGRect area = frame->view()->bounds();
    const ui::CGRect banner = frame->bannerView()->frame();
    EXPECT_EQ(banner.origin.y + banner.size.height, area.size.height) << "the banner ends at the bottom";
    EXPECT_EQ(tabs->view()->frame(), (ui::CGRect{{0, 0}, {area.size.width, area.size.height - banner.size.height}}));

    // Asks for the object, since boolForKey gives false both for a stored NO and for a missing
    // key.
    EXPECT_TRUE(foundation::NSUserDefaults::standardUserDefaults()->objectForKey("switchJustMusic"))
        << "the Settings bundle's defaults are registered";
}

// The name function is needed because test names may not contain the dot of a version.
INSTANTIATE_TEST_SUITE_P(Versions, LumarcAppDelegateTest, ::testing::Values("6.1", "7.0", "9.3"), testsupport::versionTestName);

// On a fresh device nothing is stored, so the registered defaults decide, for the first list too:
// "switchMissingArtwork" is YES there, and the Songs list that loads at start lists the songs
// without artwork as every later reload does.
TEST_F(LumarcAppDelegateTest, TheFirstListFollowsTheRegisteredDefaults) {
    auto delegate = start("9.3");
    ASSERT_TRUE(delegate);
    ASSERT_TRUE(foundation::NSUserDefaults::standardUserDefaults()->boolForKey("switchMissingArtwork"));
    auto frame = std::dynamic_pointer_cast<ads::AdBannerController>(delegate->window()->rootViewController());
    ASSERT_TRUE(frame);
    auto tabs = std::dynamic_pointer_cast<ui::UITabBarController>(frame->contentViewController());
    ASSERT_TRUE(tabs);
    auto nav = std::dynamic_pointer_cast<ui::UINavigationController>(tabs->viewControllers().front());
    ASSERT_TRUE(nav);
    auto songs = std::dynamic_pointer_cast<lumarc::ViewController>(nav->viewControllers().front());
    ASSERT_TRUE(songs);
    const auto& items = songs->mediaLibraryDatabaseItems();
    // The count is taken before the reload, as items may refer to the very list that the reload
    // fills again.
    const std::size_t shown = items.size();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const auto& e) {
        return lumarc::ViewController::artworkCacheIdIsEmpty(e->artworkCacheID());
    })) << "the songs without artwork are listed";
    songs->reloadSearchQuery();
    EXPECT_EQ(songs->mediaLibraryDatabaseItems().size(), shown) << "a refresh without a change lists the same rows";
}

TEST_F(LumarcAppDelegateTest, InterstitialShowsTenSecondsAfterStartUp) {
    auto delegate = start("8.4");
    ASSERT_TRUE(delegate);
    auto frame = ads::AdBannerController::sharedManager();
    // The two steps add up to the ten seconds. The first check shows that the interstitial is not
    // early, and the second that it is presented by the ad frame itself.
    loop_.advanceBySeconds(9.9);
    EXPECT_FALSE(frame->presentedViewController());
    loop_.advanceBySeconds(0.1);
    EXPECT_TRUE(frame->presentedViewController());
}

}  // namespace
