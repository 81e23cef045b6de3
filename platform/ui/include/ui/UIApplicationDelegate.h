#pragma once
// The application delegate protocol: life-cycle calls from UIApplication. Every operation is optional;
// the defaults do nothing (application:didFinishLaunchingWithOptions: answers YES, URL opening NO).
// UIApplicationMain creates the delegate by its class name (UIApplicationMain.h) and the application
// keeps it for the life of the process.

#include <memory>

#include "foundation/NSURL.h"
#include "foundation/PlistValue.h"
#include "ui/UIApplication.h"

namespace ui {

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication& application,
                                                          const UIApplicationLaunchOptions& launchOptions) {
        return true;
    }
    virtual void applicationWillResignActive(UIApplication& application) {}
    virtual void applicationDidBecomeActive(UIApplication& application) {}
    virtual void applicationDidEnterBackground(UIApplication& application) {}
    virtual void applicationWillEnterForeground(UIApplication& application) {}
    virtual void applicationWillTerminate(UIApplication& application) {}
    // application:openURL:options:
    virtual bool applicationOpenURLOptions(UIApplication& application, const std::shared_ptr<foundation::NSURL>& url,
                                           const foundation::PlistValue::Dictionary& options) {
        return false;
    }
};

}  // namespace ui
