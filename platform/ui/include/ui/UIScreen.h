#pragma once
// The device's screen and the device itself, as the device profile of the current device root describes
// them (foundation::DeviceProfile): nothing is cached here, so a test that changes the device root or the
// profile sees the new facts at once. Main thread only.

#include <memory>
#include <string>

#include "ui/UIKitTypes.h"

namespace ui {

class UIScreen {
public:
    static std::shared_ptr<UIScreen> mainScreen();

    // The screen in points, origin (0, 0). Before system 8.0 always the upright size; from 8.0 on the
    // width and height follow the orientation, as on the phone.
    CGRect bounds() const;
    // The bounds less the status bar strip at the top.
    CGRect applicationFrame() const;
    CGFloat scale() const;
};

class UIDevice {
public:
    static std::shared_ptr<UIDevice> currentDevice();

    // The version text of the device root's SystemVersion.plist ("8.4", "9.0.2").
    std::string systemVersion() const;
    UIUserInterfaceIdiom userInterfaceIdiom() const;
    // "iPhone", "iPad", "iPod touch" as the profile says.
    std::string model() const;
    std::string name() const { return model(); }
    std::string systemName() const { return "iPhone OS"; }
};

// UI_USER_INTERFACE_IDIOM()
inline UIUserInterfaceIdiom UI_USER_INTERFACE_IDIOM() { return UIDevice::currentDevice()->userInterfaceIdiom(); }

}  // namespace ui
