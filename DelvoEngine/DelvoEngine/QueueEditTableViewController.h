#pragma once
// The engine's editor screen for one queued file. For now the class carries the engine's photo-library
// image loading as two class operations; they use no editor and keep no state between calls.
//
// imageFromAssetUrl blocks its caller until the assets library has answered. The library answers on a
// global queue and always answers, so the main thread may call it (the product does, from the image
// picker's callback) and the wait ends; it must not be called from a task of that global queue whose
// workers are all busy waiting the same way.

#include <memory>
#include <string>

#include "foundation/NSURL.h"
#include "graphics/GraphicsFwd.h"
#include "ui/UITableViewController.h"

namespace delvo {

class QueueEditTableViewController : public ui::UITableViewController {
public:
    using ui::UITableViewController::UITableViewController;

    // imageFromAssetUrl: — the asset's full-screen image (upright, fitted to the screen); nil when the
    // library reports a failure (logged "Can't get image - ..."), finds no asset, or cannot read its
    // file. Blocks until the library has answered, without a time limit.
    static graphics::UIImageRef imageFromAssetUrl(const std::shared_ptr<foundation::NSURL>& assetUrl);

    // saveImageFromAssetUrl:withHighQualityAndReloading: — the path of a JPEG of the asset's image in
    // "<temporary folder><bundle identifier>/images/", named after the URL's query with "&", "=" and
    // "/" removed, plus ".jpg". With the flag NO an existing file is reused without asking the library;
    // otherwise the image is loaded and written atomically at quality 1.0 (flag YES) or 0.1 (flag NO).
    // The path comes back in every case: when the load gave no image nothing is written, so the caller
    // finds no file there (or, with the flag YES, the file of an earlier call).
    static std::string saveImageFromAssetUrlWithHighQualityAndReloading(const std::shared_ptr<foundation::NSURL>& assetUrl,
                                                                        bool withHighQualityAndReloading);
};

}  // namespace delvo
