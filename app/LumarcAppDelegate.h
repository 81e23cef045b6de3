#pragma once
// The artwork editor's application delegate. It replaces the engine's start-up with its own: four
// tabs (Songs, Albums, Artists, About) inside the ad banner frame, the banner at the bottom. Settings
// registration, the interstitial, the ad callbacks and the other life-cycle calls are the engine's.
//
// The platform makes it by its class name, kLumarcAppDelegateClassName (registerLumarcAppDelegate).
// Main thread only.

#include <memory>

#include "DelvoEngine/AppDelegate.h"

namespace lumarc {

inline constexpr const char* kLumarcAppDelegateClassName = "LumarcAppDelegate";

class LumarcAppDelegate : public delvo::AppDelegate {
public:
    // init — hands the build's banner ad unit identifier to the ad banner container, sets the product
    // number to 1 and installs the product's About hooks (AboutHooks.h).
    LumarcAppDelegate();

    // application:didFinishLaunchingWithOptions: — the product's own start-up; always YES. The
    // engine's version is not called.
    bool applicationDidFinishLaunchingWithOptions(ui::UIApplication& application,
                                                  const ui::UIApplicationLaunchOptions& launchOptions) override;
};

// Registers LumarcAppDelegate under kLumarcAppDelegateClassName (again is harmless).
void registerLumarcAppDelegate();

}  // namespace lumarc
