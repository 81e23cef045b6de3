#include "app/LumarcMain.h"

#include <optional>
#include <string>

#include "app/LumarcAppDelegate.h"
#include "foundation/NSBundle.h"
#include "ui/UIApplicationMain.h"

namespace lumarc {

int LumarcMain(int argc, char** argv) {
    registerLumarcAppDelegate();
    foundation::NSBundle::setMainBundlePath(kApplicationBundlePath);
    return ui::UIApplicationMain(argc, argv, std::nullopt, std::string(kLumarcAppDelegateClassName));
}

}  // namespace lumarc
