#include "ads/AdBannerController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestSupport.h"
#include "ads/BannerView.h"
#include "ui/UIApplicationDelegate.h"
#include "ui/UIViewController.h"

namespace {

using adstest::AdsTest;
using ui::CGRect;

// An application delegate that takes the banner callbacks, as the engine's does.
class BannerWatcher : public ui::UIApplicationDelegate, public ads::BannerViewDelegate {
public:
    std::vector<std::string> calls;
    void adViewDidReceiveAd(ads::BannerView&) override { calls.push_back("received"); }
    void adViewDidFailToReceiveAdWithError(ads::BannerView&, const foundation::NSError& error) override {
        calls.push_back("failed " + std::to_string(error.code));
    }
};

class AdBannerControllerTest : public AdsTest {
protected:
    void SetUp() override {
        watcher_ = std::make_shared<BannerWatcher>();
        ui::UIApplication::sharedApplication()->setDelegate(watcher_);
        content_ = std::make_shared<ui::UIViewController>();
        container_ = ads::AdBannerController::sharedManager()->initWithContentViewController(content_);
        window_ = show(container_);
    }
    CGRect area() { return container_->view()->bounds(); }

    std::shared_ptr<BannerWatcher> watcher_;
    std::shared_ptr<ui::UIViewController> content_;
    std::shared_ptr<ads::AdBannerController> container_;
    std::shared_ptr<ui::UIWindow> window_;
};

TEST_F(AdBannerControllerTest, OneSharedContainerWrapsTheContentAndKeepsItsRequest) {
    EXPECT_EQ(container_, ads::AdBannerController::sharedManager());
    EXPECT_EQ(content_->parentViewController(), container_);
    EXPECT_TRUE(content_->isAppearingOrAppeared()) << "the container passes appearance on";
    EXPECT_EQ(container_->request(), container_->request());
    EXPECT_EQ(content_->view()->frame(), (CGRect{{0, 0}, area().size})) << "no banner yet: the content fills it";
}

TEST_F(AdBannerControllerTest, BannerTakesItsStripOnceItShowsAnAd) {
    ads::AdBannerController::setAdUnitID("unit-b");
    container_->setBannerPosition("bottom");
    container_->restoreBanner();
    auto banner = container_->bannerView();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->adUnitID(), std::optional<std::string>("unit-b"));
    EXPECT_FALSE(container_->isBannerShown()) << "loads answer in a later turn of the loop";
    EXPECT_EQ(content_->view()->frame().size, area().size);

    loop_.runUntilIdle();
    const CGRect b = area();
    ASSERT_TRUE(container_->isBannerShown());
    EXPECT_EQ(banner->frame(), (CGRect{{0, b.size.height - 50}, {b.size.width, 50}}));
    EXPECT_EQ(content_->view()->frame(), (CGRect{{0, 0}, {b.size.width, b.size.height - 50}}));
    EXPECT_EQ(watcher_->calls, std::vector<std::string>{"received"});

    container_->setBannerPosition("top");
    EXPECT_EQ(banner->frame(), (CGRect{{0, 0}, {b.size.width, 50}}));
    EXPECT_EQ(content_->view()->frame(), (CGRect{{0, 50}, {b.size.width, b.size.height - 50}}));
    container_->setBannerPosition("middle");
    EXPECT_EQ(container_->bannerPosition(), ads::AdBannerPosition::Top) << "an unknown name changes nothing";

    container_->removeBanner();
    EXPECT_EQ(content_->view()->frame(), (CGRect{{0, 0}, b.size}));
    container_->restoreBanner();
    EXPECT_EQ(container_->bannerView(), banner) << "restoring keeps the banner it made";
    EXPECT_TRUE(container_->isBannerShown());
}

TEST_F(AdBannerControllerTest, WithoutAnAdUnitThereIsNoBanner) {
    container_->restoreBanner();
    loop_.runUntilIdle();
    EXPECT_FALSE(container_->bannerView());
    EXPECT_EQ(content_->view()->frame().size, area().size);
}

TEST_F(AdBannerControllerTest, FailedLoadLeavesTheContentWholeAndTellsTheApplicationDelegate) {
    ads::HouseAdInventory::shared().setAds({});
    ads::AdBannerController::setAdUnitID("unit-b");
    container_->restoreBanner();
    loop_.runUntilIdle();
    EXPECT_FALSE(container_->isBannerShown());
    EXPECT_EQ(content_->view()->frame().size, area().size);
    EXPECT_EQ(watcher_->calls, std::vector<std::string>{"failed " + std::to_string(ads::kAdErrorNoFill)});
}

TEST_F(AdBannerControllerTest, ContainerResizedWithTheWindowKeepsTheBannerAtTheBottom) {
    ads::AdBannerController::setAdUnitID("unit-b");
    container_->restoreBanner();
    loop_.runUntilIdle();
    container_->view()->setFrame({{0, 20}, {480, 300}});
    EXPECT_EQ(container_->bannerView()->frame(), (CGRect{{0, 250}, {480, 50}}));
    EXPECT_EQ(content_->view()->frame(), (CGRect{{0, 0}, {480, 250}}));
}

}  // namespace
