#include "DelvoEngine/AppDelegate.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DelvoEngine/AboutViewController.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/CoreDataHelper.h"
#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/FilesTableViewController.h"
#include "DelvoEngine/QueueList.h"
#include "DelvoEngine/QueueTableViewController.h"
#include "ads/AdBannerController.h"
#include "ads/AdUnitSettings.h"
#include "apps/ALApplicationList.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSPredicate.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "foundation/Runtime.h"
#include "foundation/SystemVersion.h"
#include "graphics/UIImage.h"
#include "ui/UIApplication.h"
#include "ui/UIBarItem.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace delvo {

using foundation::PlistValue;

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() {
    // A helper holds its query's delegate, the list, which holds the helper: the delegate, which made
    // both, lets go of the pair when it goes.
    if (cdh_) cdh_->setFetchedResultsControllerDelegate(nullptr);
    if (auto queue = std::dynamic_pointer_cast<QueueTableViewController>(queue_)) {
        if (queue->coreDataHelper()) queue->coreDataHelper()->setFetchedResultsControllerDelegate(nullptr);
        // The background helper, a copy of the list's, belongs to queueProcessing. Handed over, not
        // waited for: the last reference may go on that queue.
        if (queue->queueProcessing()) {
            dispatch::dispatch_async(queue->queueProcessing(), [queue] {
                if (auto background = queue->coreDataHelperBackground()) background->setFetchedResultsControllerDelegate(nullptr);
            });
        }
    }
}

std::shared_ptr<AppDelegate> AppDelegate::sharedDelegate() {
    auto app = ui::UIApplication::existingApplication();
    return app ? std::dynamic_pointer_cast<AppDelegate>(app->delegate()) : nullptr;
}

namespace {

// The folder set-up of the shared helper runs on a thread of its own while the main thread polls for
// its end. The flag, not the helper's directoryPath, is what the two threads share: the path is read
// only after the flag says the set-up is done.
void setInitialDirectoryPathInBackground(const std::shared_ptr<CoreDataHelper>& cdh) {
    std::atomic<bool> done{false};
    std::thread setUp([cdh, &done] {
        cdh->setInitialDirectoryPath();
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire) || !cdh->directoryPath())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setUp.join();
}

// An image of the engine bundle's "GenericTabs" folder; none when the bundle or the file is missing.
graphics::UIImageRef tabImage(const std::shared_ptr<foundation::NSBundle>& engineBundle, const char* name) {
    if (!engineBundle) return nullptr;
    auto path = engineBundle->pathForResourceOfTypeInDirectory(name, "png", "GenericTabs");
    return path ? graphics::UIImage::imageWithContentsOfFile(*path) : nullptr;
}

}  // namespace

bool AppDelegate::applicationDidFinishLaunchingWithOptions(ui::UIApplication&,
                                                           const ui::UIApplicationLaunchOptions& launchOptions) {
    const std::shared_ptr<foundation::NSURL> launchURL = launchOptions.url;

    setCdh(CoreDataHelper::init());
    setInitialDirectoryPathInBackground(cdh_);
    try {
        if (auto context = cdh_->managedObjectContext()) {
            std::optional<foundation::NSError> error;
            (void)context->save(&error);
        }
    } catch (const foundation::NSException& e) {
        foundation::NSLog("Caught exception %@", e.description());
    }

    setWindow(std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds()));

    auto apps = newAppsTableViewController();
    auto files = FilesTableViewController::makeWithInit();
    setAppsTableViewController(apps);
    setFilesView(files);
    // With a launch URL the application delivers it afterwards (applicationOpenURLOptions), which opens
    // the browser where the URL points instead.
    if (!launchURL) files->defaultOpenFileView();

    if (apps) {
        apps->setCoreDataHelper(cdh_);
        cdh_->setFetchedResultsControllerDelegate(apps);
        cdh_->setSectionNameKeyPath(std::string("uppercaseFirstLetterOfName"));
        cdh_->setEntityName(std::string("AudioApp"));
        cdh_->setSortKeyNamesAndSorters(
            {{"appName", "localizedCaseInsensitiveCompare:"}, {"bundleID", "localizedCaseInsensitiveCompare:"}});
        cdh_->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
    }

    auto queue = QueueTableViewController::initWithStyle(ui::UITableViewStyle::Grouped);
    setQueue(queue);
    // Its own context over the same store, for the queue's background work.
    auto queueHelper = cdh_->copy();
    queue->setCoreDataHelper(queueHelper);
    queueHelper->setFetchedResultsControllerDelegate(queue);
    queueHelper->setEntityName(std::string("QueuedAudioFile"));
    queueHelper->setSortKeyNamesAndSorters({{"id3tag.album", "localizedCaseInsensitiveCompare:"},
                                            {"id3tag.trackNumber", "compare:"},
                                            {"fileName", "localizedCaseInsensitiveCompare:"}});
    queueHelper->setSectionNameKeyPath(std::string("QueueType"));
    queueHelper->setPredicate(nullptr);
    queue->initCoreDataHelperBackground();

    setAboutView(AboutViewController::initWithStyleAndDisplayId(ui::UITableViewStyle::Grouped, 0));

    // A product without one of the lists still gets its tab, with an empty screen.
    auto orEmpty = [](const std::shared_ptr<ui::UIViewController>& screen) -> std::shared_ptr<ui::UIViewController> {
        return screen ? screen : std::make_shared<ui::UIViewController>();
    };
    setTabBarController(std::make_shared<ui::UITabBarController>());
    tabBarController_->setViewControllers({ui::UINavigationController::initWithRootViewController(orEmpty(apps)),
                                           ui::UINavigationController::initWithRootViewController(files),
                                           ui::UINavigationController::initWithRootViewController(queue),
                                           ui::UINavigationController::initWithRootViewController(aboutView_)});

    const auto& tabs = tabBarController_->viewControllers();
    enum Tab : std::size_t { Apps = 0, Files = 1, Queue = 2, About = 3 };
    tabs[Apps]->tabBarItem()->setTitle(DelvoLocalizedString("Apps", ""));
    tabs[Files]->tabBarItem()->setTitle(DelvoLocalizedString("Files", ""));
    tabs[About]->tabBarItem()->setTitle(DelvoLocalizedString("About", ""));
    tabs[Queue]->tabBarItem()->setTitle(DelvoLocalizedString("Queue", ""));

    auto main = foundation::NSBundle::mainBundle();
    auto enginePath = main ? main->pathForResourceOfType("DelvoEngine", "bundle") : std::nullopt;
    auto engineBundle = enginePath ? foundation::NSBundle::bundleWithPath(*enginePath) : nullptr;
    tabs[Apps]->tabBarItem()->setImage(tabImage(engineBundle, "708-search"));
    tabs[Files]->tabBarItem()->setImage(tabImage(engineBundle, "710-folder"));
    tabs[About]->tabBarItem()->setImage(tabImage(engineBundle, "724-info"));
    tabs[Queue]->tabBarItem()->setImage(tabImage(engineBundle, "1100-list-2"));
    // Selected tab images came with the flat look of 7.0.
    if (foundation::SystemVersion::current().isAtLeast7_0()) {
        tabs[Apps]->tabBarItem()->setSelectedImage(tabImage(engineBundle, "708-search-selected"));
        tabs[About]->tabBarItem()->setSelectedImage(tabImage(engineBundle, "724-info-selected"));
        tabs[Files]->tabBarItem()->setSelectedImage(tabImage(engineBundle, "710-folder-selected"));
        tabs[Queue]->tabBarItem()->setSelectedImage(tabImage(engineBundle, "1100-list-2-selected"));
    }

    window()->setRootViewController(tabBarController_);
    _adController = ads::AdBannerController::sharedManager()->initWithContentViewController(window()->rootViewController());
    window()->setRootViewController(_adController);
    _adController->setBannerPosition("bottom");
    window()->makeKeyAndVisible();

    setFileSearchIsActive(false);
    queue->setTabbarBadge(true);
    registerDefaultsFromSettingsBundle();
    if (respondsToLaunchHelper()) launchHelper();
    startAds();
    return true;
}

bool AppDelegate::applicationOpenURLOptions(ui::UIApplication&, const std::shared_ptr<foundation::NSURL>& url,
                                            const PlistValue::Dictionary&) {
    auto files = std::dynamic_pointer_cast<FilesTableViewController>(filesView_);
    if (files && url) files->buildViewControllerStackFromPath(foundation::NSString::stringByDeletingLastPathComponent(url->path()));
    if (tabBarController_) tabBarController_->setSelectedIndex(1);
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
