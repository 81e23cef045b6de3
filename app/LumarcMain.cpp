#include "app/LumarcMain.h"

#include <optional>
#include <string>

#include "DelvoEngine/AboutViewController.h"
#include "ads/AdBannerController.h"
#include "ads/HouseAdInventory.h"
#include "app/LumarcAppDelegate.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/NSBundle.h"
#include "kit/WebImageManager.h"
#include "ui/UIApplicationMain.h"

namespace lumarc {

int LumarcMain(int argc, char** argv) {
    registerLumarcAppDelegate();
    foundation::NSBundle::setMainBundlePath(kApplicationBundlePath);
    return ui::UIApplicationMain(argc, argv, std::nullopt, std::string(kLumarcAppDelegateClassName));
}

void resetProcessState() {
    MusicLibraryHelper::sharedInstance().forgetMusicLibraryForTesting();
    ads::AdBannerController::resetSharedManager();
    ads::AdBannerController::setAdUnitID(std::nullopt);
    ads::HouseAdInventory::shared().restoreDefaultAds();
    kit::WebImageManager::resetSharedManager();
    delvo::AboutViewController::setProductHooks(nullptr);
}

}  // namespace lumarc
