#include "ui/UIApplication.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "AlertStack.h"
#include "apps/InstalledApps.h"
#include "dispatch/BackgroundTasks.h"
#include "dispatch/MainLoop.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSLog.h"
#include "graphics/UIGraphics.h"
#include "ui/UIApplicationDelegate.h"
#include "ui/UIApplicationMain.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace ui {

namespace {
std::shared_ptr<UIApplication>& sharedSlot() {
    static std::shared_ptr<UIApplication> app;
    return app;
}
}  // namespace

UIApplication::UIApplication() {
    graphics::setMainScreenScaleProvider([] { return UIScreen::mainScreen()->scale(); });
}

UIApplication::~UIApplication() = default;

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<UIApplication>();
    return slot;
}

std::shared_ptr<UIApplication> UIApplication::existingApplication() { return sharedSlot(); }

void UIApplication::resetSharedApplication() {
    detail::AlertStack::shared().clear();
    if (auto current = UIResponder::currentFirstResponder()) current->resignFirstResponder();
    auto old = std::move(sharedSlot());
    sharedSlot().reset();
    old.reset();
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    std::vector<std::shared_ptr<UIWindow>> result;
    for (auto& w : windows_) {
        if (auto s = w.lock()) result.push_back(s);
    }
    return result;
}

void UIApplication::windowDidBecomeVisible(const std::shared_ptr<UIWindow>& window) {
    windowDidBecomeHidden(window.get());
    windows_.push_back(window);
}

void UIApplication::windowDidBecomeHidden(const UIWindow* window) {
    std::erase_if(windows_, [&](const std::weak_ptr<UIWindow>& w) {
        auto s = w.lock();
        return !s || s.get() == window;
    });
}

UIInterfaceOrientation UIApplication::statusBarOrientation() const {
    if (orientation_) return *orientation_;
    return static_cast<UIInterfaceOrientation>(foundation::DeviceProfile::current()->statusBarOrientation());
}

bool UIApplication::canOpenURL(const std::shared_ptr<foundation::NSURL>& url) const {
    if (!url) return false;
    auto scheme = url->scheme();
    if (!scheme || scheme->empty()) return false;
    if (foundation::DeviceProfile::current()->canOpenURLScheme(*scheme)) return true;
    return apps::InstalledApps::current()->appForURLScheme(*scheme) != nullptr;
}

namespace {

// Appends one line to the record of opened URLs; a failure is logged and opening goes on.
void recordOpenedURL(const std::string& url, const std::string& scheme) {
    const auto* app = apps::InstalledApps::current()->appForURLScheme(scheme);
    std::string line = (app ? app->bundleIdentifier : std::string("-")) + "\t";
    // One URL per line, whatever the URL holds.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            line += '%';
            line += kHex[c >> 4];
            line += kHex[c & 15];
        } else {
            line += static_cast<char>(c);
        }
    }
    line += '\n';
    const std::string path(UIApplication::kOpenedURLsPath);
    auto split = foundation::DeviceFiles::splitLast(path);
    int err = 0;
    auto folder = foundation::DeviceFolder::open(split->first, true, &err);
    foundation::FileDescriptor fd = folder ? folder->openForAppending(split->second, 0644, &err) : foundation::FileDescriptor();
    // One write of the whole line, so that lines of several writers never interleave.
    if (!fd || ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        foundation::NSLog("openURL: cannot record %@ in %@: %@", url, path, std::string(std::strerror(err ? err : errno)));
    }
}

}  // namespace

bool UIApplication::openURL(const std::shared_ptr<foundation::NSURL>& url) {
    if (!canOpenURL(url)) return false;
    openedURLs_.push_back(url->absoluteString());
    recordOpenedURL(openedURLs_.back(), url->scheme().value_or(""));
    if (openURLHandler_) return openURLHandler_(*url);
    return true;
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    if (!dispatch::MainLoop::current()) {
        foundation::NSLog("beginBackgroundTaskWithExpirationHandler: no main loop is running");
        return UIBackgroundTaskInvalid;
    }
    return dispatch::BackgroundTasks::shared().beginBackgroundTaskWithExpirationHandler(std::move(handler));
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    if (identifier == UIBackgroundTaskInvalid || !dispatch::MainLoop::current()) return;
    dispatch::BackgroundTasks::shared().endBackgroundTask(identifier);
}

bool UIApplication::finishLaunching(const UIApplicationLaunchOptions& options) {
    auto keep = self<UIApplication>();
    bool result = true;
    if (auto d = delegate_) result = d->applicationDidFinishLaunchingWithOptions(*this, options);
    becomeActive();
    return result;
}

void UIApplication::resignActive() {
    if (state_ != UIApplicationState::Active) return;
    state_ = UIApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillResignActive(*this);
}

void UIApplication::becomeActive() {
    if (state_ == UIApplicationState::Active) return;
    state_ = UIApplicationState::Active;
    if (auto d = delegate_) d->applicationDidBecomeActive(*this);
}

void UIApplication::enterBackground() {
    resignActive();
    if (state_ == UIApplicationState::Background) return;
    state_ = UIApplicationState::Background;
    if (auto d = delegate_) d->applicationDidEnterBackground(*this);
}

void UIApplication::enterForeground() {
    if (state_ != UIApplicationState::Background) return;
    state_ = UIApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillEnterForeground(*this);
    becomeActive();
}

void UIApplication::terminate() {
    if (auto d = delegate_) d->applicationWillTerminate(*this);
    if (auto* loop = dispatch::MainLoop::current()) loop->stop();
}

bool UIApplication::deliverOpenURL(const std::shared_ptr<foundation::NSURL>& url, const foundation::PlistValue::Dictionary& options) {
    auto d = delegate_;
    return d ? d->applicationOpenURLOptions(*this, url, options) : false;
}

// --- UIApplicationMain

namespace {
std::map<std::string, ApplicationDelegateFactory, std::less<>>& registry() {
    static std::map<std::string, ApplicationDelegateFactory, std::less<>> r;
    return r;
}
}  // namespace

void registerApplicationDelegateClass(std::string className, ApplicationDelegateFactory factory) {
    registry()[std::move(className)] = std::move(factory);
}

std::shared_ptr<UIApplicationDelegate> makeApplicationDelegate(std::string_view className) {
    auto it = registry().find(className);
    if (it == registry().end() || !it->second) return nullptr;
    return it->second();
}

std::vector<std::string> registeredApplicationDelegateClasses() {
    std::vector<std::string> names;
    for (auto& [name, f] : registry()) names.push_back(name);
    return names;
}

void UIApplicationPrepareProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef M_ARENA_MAX
        // Two, not one: with a single pool every thread's allocations would wait on every other's.
        mallopt(M_ARENA_MAX, 2);
#endif
    });
}

std::shared_ptr<UIApplication> UIApplicationLaunch(std::string_view delegateClassName, const UIApplicationLaunchOptions& options) {
    UIApplicationPrepareProcess();
    auto delegate = makeApplicationDelegate(delegateClassName);
    if (!delegate) {
        foundation::NSLog("Unable to instantiate the UIApplication delegate; no class is named %@", std::string(delegateClassName));
        return nullptr;
    }
    auto app = UIApplication::sharedApplication();
    app->setDelegate(delegate);
    app->finishLaunching(options);
    return app;
}

int UIApplicationMain(int, char**, std::optional<std::string> principalClassName,
                      const std::optional<std::string>& delegateClassName) {
    if (principalClassName && *principalClassName != "UIApplication") {
        foundation::NSLog("Unable to instantiate the UIApplication subclass %@; UIApplication is used", *principalClassName);
    }
    std::unique_ptr<dispatch::MainLoop> ownLoop;
    if (!dispatch::MainLoop::current()) ownLoop = std::make_unique<dispatch::MainLoop>();
    auto app = UIApplicationLaunch(delegateClassName.value_or(""));
    if (!app) return 1;
    dispatch::MainLoop::current()->run();
    return 0;
}

}  // namespace ui
