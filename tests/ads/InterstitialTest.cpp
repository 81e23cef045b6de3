#include "ads/Interstitial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestSupport.h"
#include "ads/AdRequest.h"
#include "foundation/NSLog.h"
#include "ui/EventInjection.h"
#include "ui/UIViewController.h"

namespace {

using adstest::AdsTest;

class Receiver : public ads::InterstitialDelegate {
public:
    std::vector<std::string> calls;
    void interstitialDidReceiveAd(ads::Interstitial&) override { calls.push_back("received"); }
    void interstitialDidFailToReceiveAdWithError(ads::Interstitial&, const foundation::NSError& e) override {
        calls.push_back("failed " + std::to_string(e.code));
    }
    void interstitialWillPresentScreen(ads::Interstitial&) override { calls.push_back("will present"); }
    void interstitialWillDismissScreen(ads::Interstitial&) override { calls.push_back("will dismiss"); }
    void interstitialDidDismissScreen(ads::Interstitial&) override { calls.push_back("did dismiss"); }
};

class InterstitialTest : public AdsTest {
protected:
    void SetUp() override {
        receiver_ = std::make_shared<Receiver>();
        root_ = std::make_shared<ui::UIViewController>();
        window_ = show(root_);
    }
    std::shared_ptr<ads::Interstitial> loaded(const std::string& unit) {
        auto ad = ads::Interstitial::initWithAdUnitID(unit);
        ad->setDelegate(receiver_);
        ad->loadRequest(ads::AdRequest::request());
        loop_.runUntilIdle();
        return ad;
    }

    std::shared_ptr<Receiver> receiver_;
    std::shared_ptr<ui::UIViewController> root_;
    std::shared_ptr<ui::UIWindow> window_;
};

TEST_F(InterstitialTest, LoadsInALaterTurnThenShowsFullScreenUntilClosed) {
    auto ad = ads::Interstitial::initWithAdUnitID("unit-i");
    ad->setDelegate(receiver_);
    ad->loadRequest(ads::AdRequest::request());
    EXPECT_FALSE(ad->isReady());
    EXPECT_TRUE(receiver_->calls.empty());
    loop_.runUntilIdle();
    ASSERT_TRUE(ad->isReady());
    EXPECT_EQ(receiver_->calls, std::vector<std::string>{"received"});

    ad->presentFromRootViewController(root_);
    auto screen = root_->presentedViewController();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen, ad->presentedScreen());
    EXPECT_EQ(screen->modalPresentationStyle(), ui::UIModalPresentationStyle::FullScreen);
    EXPECT_EQ(screen->view()->frame(), window_->contentFrame());
    ASSERT_TRUE(ui::EventInjection::tapText(ad->ad()->product)) << "the ad names its product";
    EXPECT_TRUE(root_->presentedViewController()) << "a tap on the ad does not close it";

    ASSERT_TRUE(ui::EventInjection::tapText("Close"));
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_FALSE(ad->presentedScreen());
    EXPECT_EQ(receiver_->calls,
              (std::vector<std::string>{"received", "will present", "will dismiss", "did dismiss"}));

    ad->presentFromRootViewController(root_);
    EXPECT_TRUE(root_->presentedViewController()) << "a house ad shows again after it was closed";
}

TEST_F(InterstitialTest, PresentingIsRefusedWhenItCannotShow) {
    foundation::NSLogCapture log;
    auto unloaded = ads::Interstitial::initWithAdUnitID("unit-i");
    unloaded->presentFromRootViewController(root_);
    EXPECT_FALSE(root_->presentedViewController()) << "not ready";

    auto ad = loaded("unit-i");
    ad->presentFromRootViewController(nullptr);
    auto offWindow = std::make_shared<ui::UIViewController>();
    ad->presentFromRootViewController(offWindow);
    EXPECT_FALSE(offWindow->presentedViewController());
    ad->presentFromRootViewController(root_);
    auto first = root_->presentedViewController();
    ad->presentFromRootViewController(root_);
    EXPECT_EQ(root_->presentedViewController(), first) << "already on screen";
    EXPECT_EQ(receiver_->calls, (std::vector<std::string>{"received", "will present"}));
    EXPECT_GE(log.messages().size(), 4u);
}

TEST_F(InterstitialTest, LoadsOnceAndFailsWithoutAUnitOrAnAd) {
    foundation::NSLogCapture log;
    auto ad = loaded("unit-i");
    ad->loadRequest(ads::AdRequest::request());
    loop_.runUntilIdle();
    EXPECT_EQ(receiver_->calls, std::vector<std::string>{"received"}) << "a second load is ignored";
    EXPECT_EQ(log.messages().size(), 1u);

    receiver_->calls.clear();
    EXPECT_FALSE(loaded("")->isReady());
    ads::HouseAdInventory::shared().setAds({});
    EXPECT_FALSE(loaded("unit-i")->isReady());
    EXPECT_EQ(receiver_->calls, (std::vector<std::string>{"failed " + std::to_string(ads::kAdErrorInvalidRequest),
                                                          "failed " + std::to_string(ads::kAdErrorNoFill)}));
}

}  // namespace
