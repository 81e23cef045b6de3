#include "DelvoEngine/AppDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ads/AdBannerController.h"
#include "ads/AdUnitSettings.h"
#include "apps/ALApplicationList.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "foundation/Runtime.h"
#include "support/TestDeviceRoot.h"
#include "ui/EventInjection.h"
#include "ui/UIApplication.h"
#include "ui/UIScreen.h"
#include "ui/UIViewController.h"
#include "ui/UIWindow.h"

namespace fs = std::filesystem;
using delvo::AppDelegate;
using foundation::PlistValue;

namespace {

constexpr const char* kAppPath = "/Applications/Engine.app";

// A product of the family in its smallest form: a window whose root screen sits in the ad frame, the
// banner at the bottom. It records the units of the interstitials that load, and the product hook.
class TestProductDelegate : public AppDelegate {
public:
    std::vector<std::string> loadedUnits;
    int resignHooks = 0;
    bool hasResignHook = false;

    bool applicationDidFinishLaunchingWithOptions(ui::UIApplication&, const ui::UIApplicationLaunchOptions&) override {
        setWindow(std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds()));
        window()->setRootViewController(std::make_shared<ui::UIViewController>());
        _adController = ads::AdBannerController::sharedManager()->initWithContentViewController(window()->rootViewController());
        window()->setRootViewController(_adController);
        _adController->setBannerPosition("bottom");
        window()->makeKeyAndVisible();
        return true;
    }
    void interstitialDidReceiveAd(ads::Interstitial& interstitial) override {
        loadedUnits.push_back(interstitial.adUnitID());
        AppDelegate::interstitialDidReceiveAd(interstitial);
    }
    bool respondsToApplicationWillResignActive_helper() const override { return hasResignHook; }
    void applicationWillResignActive_helper() override { ++resignHooks; }

    std::shared_ptr<ads::AdBannerController> adController() const { return _adController; }
};

class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest() {
        app_ = device_.hostPath("/Applications") / "Engine.app";
        fs::create_directories(app_);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            PlistValue::Dictionary{{"CFBundleName", "Engine"}, {"CFBundleIdentifier", "net.delvo.enginetest"}},
            app_ / "Info.plist"));
        foundation::NSBundle::setMainBundlePath(kAppPath);
        foundation::NSUserDefaults::resetStandardUserDefaults();
    }
    ~AppDelegateTest() override {
        ui::UIApplication::resetSharedApplication();
        ads::AdBannerController::resetSharedManager();
        ads::AdBannerController::setAdUnitID(std::nullopt);
        ads::AdUnitSettings::resetInterstitialAdUnitID();
        foundation::NSUserDefaults::resetStandardUserDefaults();
        foundation::NSBundle::setMainBundlePath("");
    }

    void writeSettings(const std::string& bundle, const std::string& file, const PlistValue::Array& specifiers) {
        fs::create_directories(app_ / bundle);
        ASSERT_TRUE(foundation::writePropertyListAtHostPath(
            PlistValue::Dictionary{{"PreferenceSpecifiers", specifiers}}, app_ / bundle / file));
    }
    void writeRaw(const std::string& relative, const std::string& text) {
        fs::create_directories((app_ / relative).parent_path());
        std::ofstream(app_ / relative) << text;
    }
    static std::optional<PlistValue> setting(const std::string& key) {
        return foundation::NSUserDefaults::standardUserDefaults()->objectForKey(key);
    }

    // Starts the test product as the shared application's delegate.
    std::shared_ptr<TestProductDelegate> launch() {
        auto delegate = std::make_shared<TestProductDelegate>();
        auto app = ui::UIApplication::sharedApplication();
        app->setDelegate(delegate);
        app->finishLaunching({});
        return delegate;
    }

    testsupport::TestDeviceRoot device_;
    dispatch::TestMainLoop loop_;
    fs::path app_;
};

PlistValue::Dictionary entry(std::optional<std::string> key, std::optional<PlistValue> value) {
    PlistValue::Dictionary d{{"Type", "PSToggleSwitchSpecifier"}};
    if (key) d["Key"] = *key;
    if (value) d["DefaultValue"] = *value;
    return d;
}

TEST_F(AppDelegateTest, RegistersEveryDefaultValueThatHasAKey) {
    writeSettings("Settings.bundle", "Root.plist",
                  {PlistValue::Dictionary{{"Type", "PSGroupSpecifier"}, {"Key", "group"}, {"Title", "Lists"}},
                   entry("switchOff", false), entry("sliderZero", 0), entry("emptyText", ""),
                   entry(std::nullopt, "orphan"), entry("twice", "first"), entry("twice", "second"),
                   PlistValue("not an entry"), PlistValue::Dictionary{{"Key", 7}, {"DefaultValue", "numeric key"}},
                   PlistValue::Dictionary{{"Type", "PSChildPaneSpecifier"}, {"Key", "pane"}, {"File", "Child"}}});
    writeSettings("Settings.bundle", "Child.plist", {entry("inChild", true)});
    AppDelegate().registerDefaultsFromSettingsBundle();

    EXPECT_EQ(setting("switchOff"), PlistValue(false)) << "NO is a value";
    EXPECT_EQ(setting("sliderZero"), PlistValue(0));
    EXPECT_EQ(setting("emptyText"), PlistValue(""));
    EXPECT_EQ(setting("twice"), PlistValue("second")) << "a later entry replaces an earlier one";
    EXPECT_EQ(setting("group"), std::nullopt) << "a key without a value is skipped";
    EXPECT_EQ(setting("pane"), std::nullopt);
    EXPECT_EQ(setting("inChild"), std::nullopt) << "child panes are not followed";
    EXPECT_FALSE(foundation::NSUserDefaults::persistentDomainForName("net.delvo.enginetest"))
        << "registered values are never written";
}

// Which settings bundle and file are read, when some are missing or broken.
struct SettingsCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path in the app bundle -> "good", "bad"
    std::optional<std::string> registeredFrom;               // the file whose value shows, none: nothing
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SettingsChoiceTest : public AppDelegateTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsChoiceTest, ReadsTheFirstBundleAndFileThatExist) {
    for (const auto& [path, kind] : GetParam().files) {
        if (kind == "good") {
            writeSettings(fs::path(path).parent_path().string(), fs::path(path).filename().string(),
                          {entry("from", path)});
        } else {
            writeRaw(path, "<?xml version=\"1.0\"?><plist><dict><key>PreferenceSpecifiers</key><array>");
        }
    }
    foundation::NSLogCapture log;
    AppDelegate().registerDefaultsFromSettingsBundle();
    auto from = setting("from");
    EXPECT_EQ(from, GetParam().registeredFrom ? std::optional<PlistValue>(*GetParam().registeredFrom) : std::nullopt);
    EXPECT_FALSE(log.contains("Could not find Settings.bundle"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsChoiceTest,
    ::testing::Values(
        SettingsCase{"OnlyInAppBundleWithInAppFile", {{"InAppSettings.bundle/Root.inApp.plist", "good"}},
                     "InAppSettings.bundle/Root.inApp.plist"},
        SettingsCase{"SettingsBundleBeforeInApp",
                     {{"Settings.bundle/Root.plist", "good"}, {"InAppSettings.bundle/Root.plist", "good"}},
                     "Settings.bundle/Root.plist"},
        SettingsCase{"RootPlistBeforeInAppFile",
                     {{"Settings.bundle/Root.plist", "good"}, {"Settings.bundle/Root.inApp.plist", "good"}},
                     "Settings.bundle/Root.plist"},
        SettingsCase{"MalformedRootFallsBackToInAppFile",
                     {{"Settings.bundle/Root.plist", "bad"}, {"Settings.bundle/Root.inApp.plist", "good"}},
                     "Settings.bundle/Root.inApp.plist"},
        SettingsCase{"MalformedOnlyFileRegistersNothing", {{"Settings.bundle/Root.plist", "bad"}}, std::nullopt},
        SettingsCase{"BundleWithoutFileRegistersNothing", {{"Settings.bundle/Other.plist", "good"}}, std::nullopt},
        SettingsCase{"InAppFileNotLookedForInOtherBundle",
                     {{"Settings.bundle/Root.plist", "bad"}, {"InAppSettings.bundle/Root.inApp.plist", "good"}},
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, WithoutASettingsBundleLogsAndRegistersNothing) {
    writeSettings("Other.bundle", "Root.plist", {entry("from", "other")});
    foundation::NSLogCapture log;
    AppDelegate().registerDefaultsFromSettingsBundle();
    EXPECT_TRUE(log.contains("Could not find Settings.bundle"));
    EXPECT_EQ(setting("from"), std::nullopt);

    foundation::NSBundle::setMainBundlePath("/Applications/Missing.app");
    foundation::NSLogCapture noBundle;
    AppDelegate().registerDefaultsFromSettingsBundle();
    EXPECT_TRUE(noBundle.contains("Could not find Settings.bundle")) << "no main bundle at all";
}

TEST_F(AppDelegateTest, InterstitialShowsTenSecondsAfterItLoads) {
    ads::AdBannerController::setAdUnitID("unit-banner");
    auto delegate = launch();
    auto frame = delegate->adController();
    delegate->startAds();
    loop_.runUntilIdle();  // the banner and the interstitial answer
    ASSERT_EQ(delegate->loadedUnits, std::vector<std::string>{"unit-banner"})
        << "an empty interstitial unit setting takes the banner's";
    loop_.advanceBySeconds(9.99);
    EXPECT_FALSE(frame->presentedViewController());
    loop_.advanceBySeconds(0.01);
    ASSERT_TRUE(frame->presentedViewController()) << "presented from the ad frame";
    ASSERT_TRUE(ui::EventInjection::tapText("Close"));
    EXPECT_FALSE(frame->presentedViewController());
    loop_.advanceBySeconds(60);
    EXPECT_FALSE(frame->presentedViewController()) << "nothing loads a new one after closing";
}

TEST_F(AppDelegateTest, TwoLoadsScheduleTwoPresentationsOfTheCurrentInterstitial) {
    ads::AdBannerController::setAdUnitID("unit-banner");
    ads::AdUnitSettings::setInterstitialAdUnitID("unit-interstitial");
    auto delegate = launch();
    auto frame = delegate->adController();
    delegate->startAds();
    loop_.runUntilIdle();
    loop_.advanceBySeconds(3);
    delegate->startAds();  // a second interstitial replaces the first
    loop_.runUntilIdle();
    EXPECT_EQ(delegate->loadedUnits, (std::vector<std::string>{"unit-interstitial", "unit-interstitial"}));

    loop_.advanceBySeconds(7);  // 10 s after the first load
    ASSERT_TRUE(frame->presentedViewController());
    ASSERT_TRUE(ui::EventInjection::tapText("Close"));
    loop_.advanceBySeconds(2.99);
    EXPECT_FALSE(frame->presentedViewController());
    loop_.advanceBySeconds(0.01);  // 10 s after the second
    EXPECT_TRUE(frame->presentedViewController());
}

TEST_F(AppDelegateTest, WithoutABannerUnitThereIsNoInterstitial) {
    auto delegate = launch();
    delegate->startAds();
    loop_.runUntilIdle();
    loop_.advanceBySeconds(20);
    delegate->showInterstitial();
    EXPECT_TRUE(delegate->loadedUnits.empty());
    EXPECT_FALSE(delegate->adController()->bannerView());
    EXPECT_FALSE(delegate->adController()->presentedViewController());
}

TEST_F(AppDelegateTest, ResignActiveSendsTheProductHookOnlyWhenThereIsOne) {
    auto delegate = launch();
    auto app = ui::UIApplication::sharedApplication();
    app->resignActive();
    EXPECT_EQ(delegate->resignHooks, 0);
    delegate->hasResignHook = true;
    app->becomeActive();
    app->resignActive();
    EXPECT_EQ(delegate->resignHooks, 1);
}

TEST_F(AppDelegateTest, AppListOnlyWhereItsLibraryIsInstalled) {
    EXPECT_EQ(AppDelegate::appList(), apps::ALApplicationList::sharedApplicationList());
    fs::remove(device_.hostPath(foundation::Runtime::kAppListLibrary));
    foundation::NSLogCapture log;
    EXPECT_FALSE(AppDelegate::appList());
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(AppDelegateTest, WithoutTheEngineStartUpScreensStayEmptyAndURLsChangeNothing) {
    auto delegate = launch();
    EXPECT_EQ(AppDelegate::sharedDelegate(), delegate);
    EXPECT_TRUE(delegate->applicationOpenURLOptions(*ui::UIApplication::sharedApplication(),
                                                    foundation::NSURL::fileURLWithPath("/var/mobile/Media/a.mp3"), {}));
    EXPECT_FALSE(delegate->tabBarController());
    EXPECT_FALSE(delegate->filesView());
    EXPECT_FALSE(delegate->cdh());
    EXPECT_EQ(delegate->application(), 0u);
    auto flag = AppDelegate::getSearchCompletedFlagFilePath();
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->relativeString(), ".TX+searchCompleted");
    EXPECT_FALSE(flag->baseURL());
}

}  // namespace
