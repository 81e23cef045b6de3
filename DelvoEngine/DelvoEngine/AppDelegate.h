#pragma once
// The engine's base application delegate. Every product of the family derives its delegate from it,
// and engine code reaches it as the shared application's delegate (sharedDelegate()). It holds the
// application-wide objects (window, tab bar controller, the engine's screens, the shared Core Data
// helper, the About screen, the ad banner container and the current interstitial), registers the
// settings defaults from the Settings bundle, starts and shows the interstitial, and answers the
// life-cycle calls.
//
// The engine's own start-up (applicationDidFinishLaunchingWithOptions) builds a file-finding
// product's application: the shared cache helper, the Apps, Files, Queue and About tabs in the ad frame,
// the settings defaults and the product's launchHelper. The product supplies its screens' classes
// through the new...() operations below. A product that replaces the engine's start-up leaves cdh,
// tabBarController, appsTableViewController, filesView, queue and aboutView empty; the operations that
// use them then do nothing.
//
// Owned through std::shared_ptr by the application (the platform makes it from its class name).
// Main thread only, except appList() and getSearchCompletedFlagFilePath(), which the file search also
// calls from its work queue: they only read what start-up set before any search began, and
// fileSearchIsActive, which is atomic.

#include <atomic>
#include <cstdint>
#include <memory>

#include "ads/BannerView.h"
#include "ads/Interstitial.h"
#include "foundation/NSURL.h"
#include "ui/UIApplicationDelegate.h"
#include "ui/UIResponder.h"
#include "ui/UITabBarController.h"
#include "ui/UITableView.h"

namespace ads {
class AdBannerController;
}
namespace apps {
class ALApplicationList;
}
namespace ui {
class UIWindow;
}

namespace delvo {

class AboutViewController;
class AppsTableViewController;
class CoreDataHelper;
class PlaceholderFilesTableViewController;
class PlaceholderQueueTableViewController;
class QueueList;

class AppDelegate : public ui::UIResponder,
                    public ui::UIApplicationDelegate,
                    public ui::UITabBarControllerDelegate,
                    public ads::InterstitialDelegate,
                    public ads::BannerViewDelegate {
public:
    AppDelegate();
    ~AppDelegate() override;

    // The shared application's delegate when it is an AppDelegate; none otherwise.
    static std::shared_ptr<AppDelegate> sharedDelegate();

    // application:didFinishLaunchingWithOptions: — the engine's start-up, once, on the main thread;
    // always YES. Without a launch URL the file browser hears defaultOpenFileView; with one it does not,
    // and the application is to deliver the URL afterwards through applicationOpenURLOptions.
    bool applicationDidFinishLaunchingWithOptions(ui::UIApplication& application,
                                                  const ui::UIApplicationLaunchOptions& launchOptions) override;

    // application:openURL:options: — opens the file browser at the folder of the URL's file and selects
    // tab 1 (Files); YES. Without a file browser or a tab bar controller (a product that replaced the
    // engine's start-up) nothing changes.
    bool applicationOpenURLOptions(ui::UIApplication& application, const std::shared_ptr<foundation::NSURL>& url,
                                   const foundation::PlistValue::Dictionary& options) override;

    // Registers the "DefaultValue" of every entry of the Settings bundle's "PreferenceSpecifiers" that
    // has a "Key" ("Settings.bundle", else "InAppSettings.bundle"; "Root.plist", else
    // "Root.inApp.plist"; a later entry with the same key wins; child panes are not followed). Without
    // either bundle it logs "Could not find Settings.bundle" and registers nothing; without a readable
    // file it registers an empty set.
    void registerDefaultsFromSettingsBundle();

    void applicationWillEnterForeground(ui::UIApplication& application) override {}
    // Sends the product hook applicationWillResignActive_helper when the product has it.
    void applicationWillResignActive(ui::UIApplication& application) override;

    // AppList's shared application list, loading "/usr/lib/libapplist.dylib" first (the library stays
    // loaded); none when AppList is not installed. Nothing is logged.
    static std::shared_ptr<apps::ALApplicationList> appList();

    // Presents the current interstitial from the ad banner container; nothing without an interstitial.
    // Sent 10 s after an interstitial loaded, and by the product's lists after an artwork change.
    virtual void showInterstitial();

    // The interstitial-loaded callback: one showInterstitial 10 s later on the main queue (the pending
    // task keeps the delegate alive). The current interstitial is shown, not necessarily the one passed.
    void interstitialDidReceiveAd(ads::Interstitial& interstitial) override;
    // The banner-load-failed callback: ignored.
    void adViewDidFailToReceiveAdWithError(ads::BannerView& bannerView, const foundation::NSError& error) override {}
    // The interstitial-closing callback: nothing (no new interstitial is requested).
    void interstitialWillDismissScreen(ads::Interstitial& interstitial) override {}

    void applicationWillTerminate(ui::UIApplication& application) override {}
    void applicationDidEnterBackground(ui::UIApplication& application) override {}

    // The search-completed flag file ".TX+searchCompleted", relative to the shared Core Data helper's
    // store folder; without a shared helper the bare name with no base.
    static std::shared_ptr<foundation::NSURL> getSearchCompletedFlagFilePath();

    // --- accessors: plain reads and writes; the setters keep a strong reference.
    const std::shared_ptr<ui::UIWindow>& window() const { return window_; }
    void setWindow(std::shared_ptr<ui::UIWindow> window) { window_ = std::move(window); }
    const std::shared_ptr<CoreDataHelper>& cdh() const { return cdh_; }
    void setCdh(std::shared_ptr<CoreDataHelper> cdh) { cdh_ = std::move(cdh); }
    const std::shared_ptr<ui::UITabBarController>& tabBarController() const { return tabBarController_; }
    void setTabBarController(std::shared_ptr<ui::UITabBarController> c) { tabBarController_ = std::move(c); }
    // The Apps list, the file browser and the Queue list.
    const std::shared_ptr<ui::UIViewController>& appsTableViewController() const { return appsTableViewController_; }
    void setAppsTableViewController(std::shared_ptr<ui::UIViewController> c) { appsTableViewController_ = std::move(c); }
    const std::shared_ptr<ui::UIViewController>& filesView() const { return filesView_; }
    void setFilesView(std::shared_ptr<ui::UIViewController> c) { filesView_ = std::move(c); }
    const std::shared_ptr<ui::UIViewController>& queue() const { return queue_; }
    void setQueue(std::shared_ptr<ui::UIViewController> c) { queue_ = std::move(c); }
    // queue as the queue list's interface; none when there is no queue list.
    std::shared_ptr<QueueList> queueList() const;
    bool fileSearchIsActive() const { return fileSearchIsActive_.load(); }
    void setFileSearchIsActive(bool active) { fileSearchIsActive_.store(active); }
    const std::shared_ptr<AboutViewController>& aboutView() const { return aboutView_; }
    void setAboutView(std::shared_ptr<AboutViewController> about) { aboutView_ = std::move(about); }
    // The product number: which product of the family runs (0 until the product's initialiser sets it).
    std::uint64_t application() const { return application_; }
    void setApplication(std::uint64_t product) { application_ = product; }

    // The ad start, the last step of start-up: restores the banner and, when the banner has an ad unit
    // identifier, makes a new interstitial (the interstitial ad unit setting, or the banner's when that is
    // empty) and loads it with the container's request.
    void startAds();

    // The test for the optional product hook, as respondsToSelector: asks it. A product that has the
    // hook answers true and overrides applicationWillResignActive_helper.
    virtual bool respondsToApplicationWillResignActive_helper() const { return false; }
    virtual void applicationWillResignActive_helper() {}
    // The optional product hook of the engine's start-up, sent after the settings defaults are
    // registered (so it can read them) and before the ads start.
    virtual bool respondsToLaunchHelper() const { return false; }
    virtual void launchHelper() {}

    // --- the product's screens for the engine's start-up: the classes that carry the product's hooks.
    // Each answers a new screen made the way the start-up makes it (the Apps list with init, the file
    // browser with init at "/", the Queue list with initWithStyle:); the engine's answer is none, which a
    // product that runs the engine's start-up replaces. Without one the start-up leaves that screen out
    // of its work (its tab shows an empty screen).
    virtual std::shared_ptr<AppsTableViewController> newAppsTableViewController() { return nullptr; }
    virtual std::shared_ptr<PlaceholderFilesTableViewController> newFilesTableViewController() { return nullptr; }
    virtual std::shared_ptr<PlaceholderQueueTableViewController> newQueueTableViewControllerWithStyle(ui::UITableViewStyle) {
        return nullptr;
    }

protected:
    // The ad banner container around the window's root screen; set by start-up.
    std::shared_ptr<ads::AdBannerController> _adController;

private:
    std::shared_ptr<ads::Interstitial> interstitial_;
    std::atomic<bool> fileSearchIsActive_{false};
    std::shared_ptr<ui::UIWindow> window_;
    std::shared_ptr<CoreDataHelper> cdh_;
    std::shared_ptr<ui::UITabBarController> tabBarController_;
    std::shared_ptr<ui::UIViewController> appsTableViewController_;
    std::shared_ptr<ui::UIViewController> filesView_;
    std::shared_ptr<ui::UIViewController> queue_;
    std::shared_ptr<AboutViewController> aboutView_;
    std::uint64_t application_ = 0;
};

}  // namespace delvo
