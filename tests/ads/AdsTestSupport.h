#pragma once
// Fixture for the ad SDK's tests: a device root, a main loop on the test clock, a fresh shared
// application, banner container and inventory afterwards.

#include <gtest/gtest.h>

#include <memory>

#include "ads/AdBannerController.h"
#include "ads/AdUnitSettings.h"
#include "ads/HouseAdInventory.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/NSBundle.h"
#include "support/TestDeviceRoot.h"
#include "ui/UIApplication.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace adstest {

class AdsTest : public ::testing::Test {
protected:
    ~AdsTest() override {
        ui::UIApplication::resetSharedApplication();
        ads::AdBannerController::resetSharedManager();
        ads::AdBannerController::setAdUnitID(std::nullopt);
        ads::AdUnitSettings::resetInterstitialAdUnitID();
        ads::HouseAdInventory::shared().restoreDefaultAds();
        foundation::NSBundle::setMainBundlePath("");
    }

    std::shared_ptr<ui::UIWindow> show(const std::shared_ptr<ui::UIViewController>& root) {
        auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return window;
    }

    testsupport::TestDeviceRoot device_{"8.4"};
    dispatch::TestMainLoop loop_;
};

}  // namespace adstest
