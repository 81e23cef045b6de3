#include "DelvoEngine/ScreenshotMode.h"

#include <optional>
#include <string>
#include <vector>

#include "DelvoEngine/UIImage+CS_Extensions.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "ui/CALayer.h"
#include "ui/UIApplication.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace delvo {

namespace {

using foundation::NSString;

// The launch-image file that a screen of this many pixels along the key side needs.
std::string launchImageName(int key, int other) {
    switch (key) {
        case 480: return "Default.png";
        case 768: return "Default-Landscape~ipad.png";
        case 960: return "Default@2x.png";
        case 1024: return "Default-Portrait~ipad.png";
        case 1136: return "Default-568h@2x.png";
        case 1334: return "Default-iPhone6.png";
        case 1536: return "Default-Landscape@2x~ipad.png";
        case 2048: return "Default-Portrait@2x~ipad.png";
        case 2208: return "Default-iPhone6Plus.png";
        default: return NSString::stringWithFormat("%i_x_%i.png", other, key);
    }
}

}  // namespace

void ScreenshotMode::takeScreenShot() {
    auto application = ui::UIApplication::sharedApplication();
    auto windows = application->windows();
    // The phone would raise on an empty window list; a developer's key pressed before start-up ends here.
    if (windows.empty()) {
        foundation::NSLog("no window to capture");
        return;
    }
    auto window = windows.front();
    auto screen = ui::UIScreen::mainScreen();
    // This platform's screen always answers scale, so the fallback to scale 1.0 for screens that do not
    // has no case here.
    const ui::CGFloat scale = screen->scale();
    const ui::CGSize windowSize = window->bounds().size;
    foundation::NSLog("img is %f * %f", windowSize.width, windowSize.height);
    foundation::NSLog("img is %f", scale);

    graphics::UIGraphicsBeginImageContextWithOptions(windowSize, false, scale);
    window->layer().renderInContext(graphics::UIGraphicsGetCurrentContext());
    graphics::UIImageRef image = graphics::UIGraphicsGetImageFromCurrentImageContext();
    const ui::CGSize captured = image ? image->size() : ui::CGSize{0, 0};
    foundation::NSLog("img is %f * %f", captured.width, captured.height);
    graphics::UIGraphicsEndImageContext();

    const ui::UIInterfaceOrientation orientation = application->statusBarOrientation();
    if (orientation == ui::UIInterfaceOrientation::LandscapeLeft) {
        image = imageRotatedByDegrees(image, 90.0);
    } else if (orientation == ui::UIInterfaceOrientation::LandscapeRight) {
        image = imageRotatedByDegrees(image, -90.0);
    }
    const ui::CGSize turned = image ? image->size() : ui::CGSize{0, 0};
    foundation::NSLog("img is %f * %f", turned.width, turned.height);

    auto png = graphics::UIImagePNGRepresentation(image);
    graphics::UIImageRef decoded = png ? graphics::UIImage::imageWithData(*png) : nullptr;
    const ui::CGSize decodedSize = decoded ? decoded->size() : ui::CGSize{0, 0};
    foundation::NSLog("img is %f * %f", decodedSize.width, decodedSize.height);

    const ui::CGRect bounds = screen->bounds();
    const bool landscape = orientation == ui::UIInterfaceOrientation::LandscapeRight ||
                           orientation == ui::UIInterfaceOrientation::LandscapeLeft;
    const double byWidth = scale * bounds.size.width, byHeight = scale * bounds.size.height;
    const int key = static_cast<int>(landscape ? byWidth : byHeight);
    const int other = static_cast<int>(landscape ? byHeight : byWidth);
    const std::string fileName = launchImageName(key, other);

    const auto desktop = foundation::NSSearchPathForDirectoriesInDomains(
        foundation::NSSearchPathDirectory::NSDesktopDirectory, foundation::NSSearchPathDomainMask::NSUserDomainMask, true);
    const auto components = NSString::componentsSeparatedByString(desktop.empty() ? "" : desktop.front(), "/");
    std::optional<std::string> user;
    if (components.size() > 2) user = components[2];
    auto bundle = foundation::NSBundle::mainBundle();
    std::optional<foundation::PlistValue> bundleName = bundle ? bundle->objectForInfoDictionaryKey("CFBundleName") : std::nullopt;
    const std::string folder = NSString::stringWithFormat("/Users/%@/Desktop/%@/", user, bundleName);

    auto manager = foundation::NSFileManager::defaultManager();
    bool isDirectory = false;
    if (!manager->fileExistsAtPathIsDirectory(folder, &isDirectory)) {
        // The outcome is not looked at: a folder that could not be made shows in the write below.
        (void)manager->createDirectoryAtPathWithIntermediateDirectoriesAttributesError(folder, true, nullptr, nullptr);
    }
    const std::string path = NSString::stringWithFormat("%@%@", folder, fileName);

    auto data = graphics::UIImagePNGRepresentation(decoded);
    std::optional<foundation::NSError> error;
    // No data (nothing was captured) is a message to nil: NO, and no error.
    const bool success =
        data && foundation::writeToFileOptionsError(*data, path, foundation::NSDataWritingOptions::Atomic, &error);
    foundation::NSLog("success is %i, error is %@", success ? 1 : 0,
                      error ? foundation::FormatArg(*error) : foundation::FormatArg());
}

}  // namespace delvo
