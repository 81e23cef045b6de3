#pragma once
// The application object: one per process (sharedApplication), with its delegate, its windows, the
// status bar orientation, URL opening and background tasks.
//
// URL opening: canOpenURL answers by the schemes that the device root's installed apps declare
// (CFBundleURLTypes in their Info.plist files) and those the device profile names for the system (the
// web's "http" and "https", "mailto", ...); openURL opens only those. Apps do not run here: opening a URL
// records it (openedURLs, and a line "<bundle identifier of the app that declares the scheme, or
// '-'>\t<URL>\n" appended to the device root's kOpenedURLsPath) so that a user and the tests can read
// where it went. A front end may install a handler (a desktop browser for web addresses); without
// one, opening only records.
//
// Background tasks forward to the dispatch layer's BackgroundTasks of the installed main loop.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSURL.h"
#include "foundation/PlistValue.h"
#include "ui/UIKitTypes.h"
#include "ui/UIResponder.h"

namespace ui {

class UIApplicationDelegate;
class UIWindow;

// Launch options: the phone's dictionary, typed. UIApplicationLaunchOptionsURLKey is the url member.
struct UIApplicationLaunchOptions {
    std::shared_ptr<foundation::NSURL> url;
    std::optional<std::string> sourceApplication;
};
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* UIApplicationOpenURLOptionsSourceApplicationKey = "UIApplicationOpenURLOptionsSourceApplicationKey";

enum class UIApplicationState { Active = 0, Inactive = 1, Background = 2 };

class UIApplication : public UIResponder {
public:
    // The process's application, made on first use.
    static std::shared_ptr<UIApplication> sharedApplication();
    // Tests: drops the shared application (its delegate and windows with it), so the next
    // sharedApplication() starts afresh.
    static void resetSharedApplication();
    // The shared application if one exists; never makes one.
    static std::shared_ptr<UIApplication> existingApplication();

    // The application keeps its delegate (UIApplicationMain makes it and hands it over).
    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    // Visible windows in the order they became visible (a window joins at makeKeyAndVisible or
    // setHidden(false) and leaves when hidden or gone).
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }

    UIInterfaceOrientation statusBarOrientation() const;
    // Overrides the device profile's orientation (none goes back to it).
    void setStatusBarOrientation(std::optional<UIInterfaceOrientation> orientation) { orientation_ = orientation; }
    UIApplicationState applicationState() const { return state_; }

    // --- URLs
    // The record of opened URLs in the device root (a device path).
    static constexpr std::string_view kOpenedURLsPath = "/var/mobile/Library/Logs/OpenedURLs.txt";
    bool canOpenURL(const std::shared_ptr<foundation::NSURL>& url) const;
    // NO for nil or an unanswered scheme; else records the URL, hands it to the handler, and answers YES
    // (or the handler's answer).
    bool openURL(const std::shared_ptr<foundation::NSURL>& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    void setOpenURLHandler(std::function<bool(const foundation::NSURL&)> handler) { openURLHandler_ = std::move(handler); }

    // --- background tasks
    [[nodiscard]] UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);

    // --- life cycle, driven by UIApplicationMain and the front ends
    // Sends application:didFinishLaunchingWithOptions: to the delegate and makes the application active.
    bool finishLaunching(const UIApplicationLaunchOptions& options);
    void resignActive();
    void becomeActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    // Delivers a URL as another app would open it: application:openURL:options:.
    bool deliverOpenURL(const std::shared_ptr<foundation::NSURL>& url, const foundation::PlistValue::Dictionary& options);

    // Internal: windows report here as they show and hide.
    void windowDidBecomeVisible(const std::shared_ptr<UIWindow>& window);
    void windowDidBecomeHidden(const UIWindow* window);
    void setKeyWindow(const std::shared_ptr<UIWindow>& window) { keyWindow_ = window; }

    UIApplication();
    ~UIApplication() override;

private:
    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::vector<std::weak_ptr<UIWindow>> windows_;
    std::weak_ptr<UIWindow> keyWindow_;
    std::optional<UIInterfaceOrientation> orientation_;
    UIApplicationState state_ = UIApplicationState::Inactive;
    std::vector<std::string> openedURLs_;
    std::function<bool(const foundation::NSURL&)> openURLHandler_;
};

}  // namespace ui
