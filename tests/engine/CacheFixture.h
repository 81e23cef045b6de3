#pragma once
// A device with an application bundle that holds the assembled cache model, a window for alerts, and
// the test clock. bundleName sets the bundle's "CFBundleName".

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "DelvoEngine/CoreDataHelper.h"
#include "DelvoEngine/NSManagedObject+FirstLetter.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/NSBundle.h"
#include "foundation/PropertyList.h"
#include "support/AppBundle.h"
#include "support/TestDeviceRoot.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplication.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace enginetest {

inline constexpr const char* kCacheBundleId = "net.delvo.cachetest";

class CacheFixture : public ::testing::Test {
protected:
    CacheFixture() {
        useBundleNamed("Tunes");
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->makeKeyAndVisible();
    }
    ~CacheFixture() override {
        while (auto a = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert())) a->dismissWithClickedButtonIndexAnimated(0, false);
        ui::UIApplication::resetSharedApplication();
        foundation::NSBundle::setMainBundlePath("");
    }

    // A bundle of its own per name, since bundles are kept per folder.
    void useBundleNamed(const std::string& bundleName) {
        const std::string devicePath = "/Applications/B" + std::to_string(++bundles_) + ".app";
        auto host = device_.hostPath(devicePath);
        std::filesystem::create_directories(host);
        for (const char* resource : {"DelvoDataModel.momd", "DelvoEngine.bundle"})
            std::filesystem::copy(testsupport::assembledAppBundle() / resource, host / resource, std::filesystem::copy_options::recursive);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"CFBundleName", bundleName}, {"CFBundleIdentifier", kCacheBundleId}},
            host / "Info.plist"));
        foundation::NSBundle::setMainBundlePath(devicePath);
    }
    std::filesystem::path cacheFolder() { return device_.hostPath(std::string("/var/mobile/Library/Caches/") + kCacheBundleId); }

    // The alert in front: its title and message, none when no alert shows.
    static std::optional<std::string> frontAlertText() {
        auto a = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
        if (!a) return std::nullopt;
        return a->title().value_or("") + " / " + a->message().value_or("");
    }

    // A helper over the cache folder, configured like the Apps list's.
    std::shared_ptr<delvo::CoreDataHelper> appsHelper() {
        auto h = delvo::CoreDataHelper::init();
        h->setInitialDirectoryPath();
        h->setEntityName("AudioApp");
        h->setSectionNameKeyPath("uppercaseFirstLetterOfName");
        h->setSortKeyNamesAndSorters({{"appName", "localizedCaseInsensitiveCompare:"}, {"bundleID", "localizedCaseInsensitiveCompare:"}});
        h->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
        return h;
    }

    testsupport::TestDeviceRoot device_;
    dispatch::TestMainLoop loop_;
    std::shared_ptr<ui::UIWindow> window_;
    int bundles_ = 0;
};

}  // namespace enginetest
