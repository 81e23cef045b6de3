#include "ui/UIScreen.h"

#include "foundation/DeviceProfile.h"

namespace ui {

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static auto screen = std::make_shared<UIScreen>();
    return screen;
}

CGRect UIScreen::bounds() const {
    auto size = foundation::DeviceProfile::current()->screenBoundsSize();
    return {{0, 0}, {size.width, size.height}};
}

CGRect UIScreen::applicationFrame() const {
    CGRect b = bounds();
    return {{0, metrics::kStatusBarHeight}, {b.size.width, b.size.height - metrics::kStatusBarHeight}};
}

CGFloat UIScreen::scale() const { return foundation::DeviceProfile::current()->screenScale(); }

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    static auto device = std::make_shared<UIDevice>();
    return device;
}

std::string UIDevice::systemVersion() const { return foundation::DeviceProfile::current()->systemVersion(); }

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    return foundation::DeviceProfile::current()->idiom() == foundation::InterfaceIdiom::Pad ? UIUserInterfaceIdiom::Pad
                                                                                           : UIUserInterfaceIdiom::Phone;
}

std::string UIDevice::model() const { return foundation::DeviceProfile::current()->model(); }

}  // namespace ui
