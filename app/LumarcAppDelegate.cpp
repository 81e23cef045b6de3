#include "app/LumarcAppDelegate.h"

#include <string>
#include <vector>

#include "DelvoEngine/AboutViewController.h"
#include "ads/AdBannerController.h"
#include "ads/AdUnitSettings.h"
#include "app/AboutHooks.h"
#include "app/LocalizedString.h"
#include "app/ViewController.h"
#include "foundation/SystemVersion.h"
#include "graphics/UIImage.h"
#include "ui/UIApplicationMain.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITabBarController.h"
#include "ui/UIWindow.h"

namespace lumarc {

namespace {

// One tab: its screen in a navigation controller of its own, with the tab item's title and images.
std::shared_ptr<ui::UINavigationController> tab(const std::shared_ptr<ui::UIViewController>& screen,
                                                const char* title, const std::string& image,
                                                bool withSelectedImage) {
    auto navigation = ui::UINavigationController::initWithRootViewController(screen);
    auto item = navigation->tabBarItem();
    item->setTitle(localizedString(title));
    item->setImage(graphics::UIImage::imageNamed(image));
    if (withSelectedImage) item->setSelectedImage(graphics::UIImage::imageNamed(image + "-selected"));
    return navigation;
}

}  // namespace

LumarcAppDelegate::LumarcAppDelegate() {
    ads::AdBannerController::setAdUnitID(ads::AdUnitSettings::configuredBannerAdUnitID());
    setApplication(1);
    // The product's About texts and search buttons belong to every About page from the start.
    installAboutHooks();
}

bool LumarcAppDelegate::applicationDidFinishLaunchingWithOptions(ui::UIApplication&,
                                                                 const ui::UIApplicationLaunchOptions&) {
    // The first tab's list loads as soon as its screen is put in the window: the settings' defaults are
    // registered before any screen is made, or that list alone would read them as absent.
    registerDefaultsFromSettingsBundle();
    // Selected tab images came with the flat look.
    const bool selectedImages = foundation::SystemVersion::current().isAtLeast6_9();

    auto albums = ViewController::initWithArtworkType(0);
    auto artists = ViewController::initWithArtworkType(1);
    auto songs = ViewController::initWithArtworkType(2);
    auto about = delvo::AboutViewController::initWithStyleAndDisplayId(ui::UITableViewStyle::Grouped, 0);

    setWindow(std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds()));

    auto albumsTab = tab(albums, "Albums", "841-music-playlist", selectedImages);
    auto artistsTab = tab(artists, "Artists", "895-user-group", selectedImages);
    auto songsTab = tab(songs, "Songs", "898-music-note", selectedImages);
    auto aboutTab = tab(about, "About", "724-info", selectedImages);

    auto tabs = std::make_shared<ui::UITabBarController>();
    tabs->setViewControllers({songsTab, albumsTab, artistsTab, aboutTab});
    window()->setRootViewController(tabs);

    _adController = ads::AdBannerController::sharedManager()->initWithContentViewController(window()->rootViewController());
    window()->setRootViewController(_adController);
    _adController->setBannerPosition("bottom");

    window()->makeKeyAndVisible();
    startAds();
    return true;
}

void registerLumarcAppDelegate() { ui::registerApplicationDelegateClass<LumarcAppDelegate>(kLumarcAppDelegateClassName); }

}  // namespace lumarc
