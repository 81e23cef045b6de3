#include "DelvoEngine/AppDelegate.h"

#include <optional>
#include <string>

#include "DelvoEngine/CoreDataHelper.h"
#include "DelvoEngine/QueueList.h"
#include "ads/AdBannerController.h"
#include "ads/AdUnitSettings.h"
#include "apps/ALApplicationList.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "foundation/Runtime.h"
#include "ui/UIApplication.h"
#include "ui/UIWindow.h"

namespace delvo {

using foundation::PlistValue;

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

std::shared_ptr<AppDelegate> AppDelegate::sharedDelegate() {
    auto app = ui::UIApplication::existingApplication();
    return app ? std::dynamic_pointer_cast<AppDelegate>(app->delegate()) : nullptr;
}

bool AppDelegate::applicationOpenURLOptions(ui::UIApplication&, const std::shared_ptr<foundation::NSURL>&,
                                            const PlistValue::Dictionary&) {
    return true;
}

void AppDelegate::registerDefaultsFromSettingsBundle() {
    auto bundle = foundation::NSBundle::mainBundle();
    std::optional<std::string> settings;
    if (bundle) {
        settings = bundle->pathForResourceOfType("Settings", "bundle");
        if (!settings) settings = bundle->pathForResourceOfType("InAppSettings", "bundle");
    }
    if (!settings) {
        foundation::NSLog("Could not find Settings.bundle");
        return;
    }
    auto root = foundation::dictionaryWithContentsOfFile(*settings + "/Root.plist");
    if (!root) root = foundation::dictionaryWithContentsOfFile(*settings + "/Root.inApp.plist");

    PlistValue::Dictionary defaults;
    const PlistValue* specifiers = nullptr;
    if (root) {
        if (auto it = root->find("PreferenceSpecifiers"); it != root->end()) specifiers = &it->second;
    }
    if (const PlistValue::Array* entries = specifiers ? specifiers->asArray() : nullptr) {
        for (const PlistValue& entry : *entries) {
            const PlistValue::Dictionary* fields = entry.asDictionary();
            if (!fields) continue;
            auto key = fields->find("Key");
            auto value = fields->find("DefaultValue");
            if (key == fields->end() || value == fields->end()) continue;
            const std::string* name = key->second.asString();
            if (!name) continue;
            defaults.insert_or_assign(*name, value->second);
        }
    }
    foundation::NSUserDefaults::standardUserDefaults()->registerDefaults(defaults);
}

void AppDelegate::applicationWillResignActive(ui::UIApplication&) {
    if (respondsToApplicationWillResignActive_helper()) applicationWillResignActive_helper();
}

std::shared_ptr<apps::ALApplicationList> AppDelegate::appList() {
    // The handle is kept for the life of the process; a failed load shows as the missing class below.
    (void)foundation::dlopen("/usr/lib/libapplist.dylib", 1);
    if (!foundation::NSClassFromString("ALApplicationList")) return nullptr;
    return apps::ALApplicationList::sharedApplicationList();
}

void AppDelegate::showInterstitial() {
    if (!interstitial_) return;
    interstitial_->presentFromRootViewController(_adController);
}

void AppDelegate::interstitialDidReceiveAd(ads::Interstitial&) {
    auto me = self<AppDelegate>();
    dispatch::dispatch_after(dispatch::dispatch_time(dispatch::DISPATCH_TIME_NOW, 10 * dispatch::NSEC_PER_SEC),
                             dispatch::dispatch_get_main_queue(), [me] { me->showInterstitial(); });
}

std::shared_ptr<foundation::NSURL> AppDelegate::getSearchCompletedFlagFilePath() {
    // Relative to the shared helper's store folder, so the flag lies beside the store; without a shared
    // helper (a product that replaced the engine's start-up) the name stands alone.
    std::shared_ptr<foundation::NSURL> storeFolder;
    if (auto delegate = sharedDelegate(); delegate && delegate->cdh()) storeFolder = delegate->cdh()->directoryPath();
    return foundation::NSURL::URLWithStringRelativeToURL(".TX+searchCompleted", storeFolder);
}

void AppDelegate::startAds() {
    ads::AdBannerController::sharedManager()->restoreBanner();
    auto banner = _adController ? _adController->bannerView() : nullptr;
    std::optional<std::string> bannerUnit = banner ? banner->adUnitID() : std::nullopt;
    if (!bannerUnit) return;
    std::string unit = ads::AdUnitSettings::interstitialAdUnitID();
    if (unit.empty()) unit = *bannerUnit;
    interstitial_ = ads::Interstitial::initWithAdUnitID(std::move(unit));
    interstitial_->setDelegate(self<AppDelegate>());
    interstitial_->loadRequest(_adController->request());
}

std::shared_ptr<QueueList> AppDelegate::queueList() const { return std::dynamic_pointer_cast<QueueList>(queue_); }

}  // namespace delvo
