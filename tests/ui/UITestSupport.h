#pragma once
// A fixture for toolkit tests: a main loop on a test clock, an optional device root with a device
// profile (screen size, idiom, system version), and a fresh shared application afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "dispatch/TestMainLoop.h"
#include "foundation/DeviceProfile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/PropertyList.h"
#include "support/TempFolder.h"
#include "ui/UIKit.h"

namespace uitest {

class UITest : public ::testing::Test {
protected:
    ~UITest() override {
        ui::UIApplication::resetSharedApplication();
        foundation::DeviceRoot::clearCurrent();
        foundation::DeviceProfile::reload();
    }

    // A device of the given screen (points) and idiom.
    void useDevice(double width, double height, const std::string& idiom = "phone", double scale = 1,
                   const std::string& version = "8.4") {
        foundation::PlistValue::Dictionary profile{{"Idiom", idiom},
                                                   {"ScreenWidth", width},
                                                   {"ScreenHeight", height},
                                                   {"ScreenScale", scale}};
        std::filesystem::create_directories(root_.path() / "System/Library/CoreServices");
        ASSERT_TRUE(foundation::writePropertyListAtHostPath(profile, root_.path() / "DeviceProfile.plist"));
        ASSERT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"ProductVersion", version}},
            root_.path() / "System/Library/CoreServices/SystemVersion.plist"));
        foundation::DeviceRoot::setCurrent(root_.path());
        foundation::DeviceProfile::reload();
    }

    // A visible key window showing root.
    std::shared_ptr<ui::UIWindow> show(const std::shared_ptr<ui::UIViewController>& root) {
        auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return window;
    }

    dispatch::TestMainLoop loop_;
    testsupport::TempFolder root_;
};

}  // namespace uitest
