#include "DelvoEngine/QueueEditTableViewController.h"

#include "dispatch/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "graphics/UIImage.h"
#include "ui/ALAssetsLibrary.h"

namespace delvo {

using foundation::NSString;

graphics::UIImageRef QueueEditTableViewController::imageFromAssetUrl(const std::shared_ptr<foundation::NSURL>& assetUrl) {
    auto semaphore = dispatch::dispatch_semaphore_create(0);
    // Written by the library's callback before it signals, read here only after the wait.
    auto slot = std::make_shared<graphics::UIImageRef>();
    dispatch::dispatch_async(dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                             [assetUrl, semaphore, slot] {
                                 auto library = std::make_shared<ui::ALAssetsLibrary>();
                                 library->assetForURLResultBlockFailureBlock(
                                     assetUrl,
                                     [semaphore, slot](std::shared_ptr<ui::ALAsset> asset) {
                                         auto representation = asset ? asset->defaultRepresentation() : nullptr;
                                         graphics::CGImageRef bitmap =
                                             representation ? representation->fullScreenImage() : nullptr;
                                         *slot = graphics::UIImage::imageWithCGImage(bitmap);
                                         dispatch::dispatch_semaphore_signal(semaphore);
                                     },
                                     [semaphore](const foundation::NSError& error) {
                                         foundation::NSLog("Can't get image - %@", error.localizedDescription);
                                         dispatch::dispatch_semaphore_signal(semaphore);
                                     });
                             });
    dispatch::dispatch_semaphore_wait(semaphore, dispatch::DISPATCH_TIME_FOREVER);
    return *slot;
}

std::string QueueEditTableViewController::saveImageFromAssetUrlWithHighQualityAndReloading(
    const std::shared_ptr<foundation::NSURL>& assetUrl, bool withHighQualityAndReloading) {
    auto bundle = foundation::NSBundle::mainBundle();
    std::optional<std::string> identifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
    const std::string parent = foundation::NSTemporaryDirectory() + identifier.value_or("(null)");
    const std::string folder = foundation::NSTemporaryDirectory() + NSString::stringWithFormat("%@/images/", identifier);
    // One level each, outcome ignored: the folder is usually there already. The parent is made too, so
    // the cache works on a device where nothing has made it yet.
    (void)foundation::mkdir(parent, 0755);
    (void)foundation::mkdir(folder, 0755);

    std::string name = (assetUrl ? assetUrl->query() : std::nullopt).value_or("") + ".jpg";
    name = NSString::stringByReplacingOccurrencesOfStringWithString(name, "&", "");
    name = NSString::stringByReplacingOccurrencesOfStringWithString(name, "=", "");
    // A "/" in the query would lead the file out of the cache folder (with "..", anywhere in the device).
    name = NSString::stringByReplacingOccurrencesOfStringWithString(name, "/", "");
    const std::string path = folder + name;

    if (!withHighQualityAndReloading && foundation::NSFileManager::defaultManager()->fileExistsAtPath(path)) return path;

    auto image = imageFromAssetUrl(assetUrl);
    auto data = graphics::UIImageJPEGRepresentation(image, withHighQualityAndReloading ? 1.0 : 0.1);
    if (data) (void)foundation::writeToFileAtomically(*data, path, true);
    return path;
}

}  // namespace delvo
