/*
 * Turns entries of the device's photo index into assets and makes bitmaps of their pictures on
 * request. A lookup takes the identifier out of an asset URL, reads the whole index again on a
 * background queue and hands the matching record to an ALAsset, whose representation works from
 * that same record. Picture calls read and decode the photo file each time, since nothing is
 * cached here. The reduced pictures are decoded coarsely, marked with their orientation and then
 * drawn into a fresh bitmap. An unreadable or unallocatable picture ends as a null image and a log
 * line.
 */
#include "ui/ALAssetsLibrary.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

#include "dispatch/Dispatch.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSData.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/PropertyList.h"
#include "foundation/StoredPath.h"
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace ui {

using foundation::NSError;
using foundation::NSLog;
using foundation::NSString;
using foundation::PlistValue;
using namespace graphics;

namespace detail {

std::string AssetRecord::assetURL() const {
    return "assets-library://asset/asset." + extension + "?id=" + identifier + "&ext=" + extension;
}

namespace {
constexpr std::string_view kMediaFolder = "/var/mobile/Media";

// Accepts both spellings of the media folder, because /var is a link to /private/var on the
// device. The first folder that matches decides, through resolveStoredPath; the log line below is
// reached only when neither does.
bool photoPathIsInsideMedia(const std::string& path) {
    for (const std::string_view folder : {kMediaFolder, std::string_view("/private/var/mobile/Media")}) {
        // The slash test keeps a sibling such as /var/mobile/MediaOther/x.jpg from matching by
        // prefix alone, and the size test demands at least one character after the slash.
        if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/') {
            // Only whether the rest resolves matters here; the record keeps the path as the index
            // spells it.
            return foundation::resolveStoredPath(folder, std::string_view(path).substr(folder.size() + 1),
                                                 "photo path")
                .has_value();
        }
    }
    NSLog("refused the stored photo path \"%@\": not inside %@", path, std::string(kMediaFolder));
    return false;
}
}  // namespace

// None means the index could not be read, while an empty list means it was read but held no usable
// entry. The lookup reports the first as a failure and the second as a missing asset. Unusable
// entries are skipped one by one, and the rest keep their order.
std::optional<std::vector<AssetRecord>> readAssetIndex() {
    auto index = foundation::arrayWithContentsOfFile(kAssetIndexPath);
    if (!index) return std::nullopt;
    std::vector<AssetRecord> records;
    for (const PlistValue& entry : *index) {
        // A missing key, a value that is not a string and an empty string all count as absent, so
        // an empty "ext" falls back to the path's own extension.
        auto text = [&](const char* key) -> std::optional<std::string> {
            const PlistValue* v = entry.objectForKey(key);
            return v && v->asString() && !v->asString()->empty() ? std::optional<std::string>(*v->asString())
                                                                 : std::nullopt;
        };
        auto id = text("id"), path = text("path");
        if (!id || !path) continue;
        // The index is the device's: its path must name a file inside the media folder.
        if (!photoPathIsInsideMedia(*path)) continue;
        AssetRecord r;
        r.identifier = *id;
        r.devicePath = *path;
        r.extension = text("ext").value_or(NSString::pathExtension(*path));
        const PlistValue* o = entry.objectForKey("orientation");
        r.exifOrientation = o && o->isNumber() ? o->intValue() : 1;
        // EXIF orientations run from 1 to 8, with 1 meaning upright; anything else is shown as
        // stored.
        if (r.exifOrientation < 1 || r.exifOrientation > 8) r.exifOrientation = 1;
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace detail

namespace {

NSError assetsError(long code, std::string description) {
    return NSError{ALAssetsLibraryErrorDomain, code, std::move(description), {}};
}

// The "id" of an asset URL's query; none when the URL is not one of the library's.
std::optional<std::string> assetIdentifier(const foundation::NSURL& url) {
    // The scheme is compared without regard to case, the host exactly.
    if (!url.scheme() || NSString::lowercaseString(*url.scheme()) != "assets-library") return std::nullopt;
    if (url.host() != std::optional<std::string>("asset")) return std::nullopt;
    auto query = url.query();
    if (!query) return std::nullopt;
    for (const std::string& pair : NSString::componentsSeparatedByString(*query, "&")) {
        auto eq = pair.find('=');
        // Compares the whole key, so "idx=5" is passed over. The first "id" decides: if its value
        // is empty the search ends with none, even if another follows.
        if (eq == std::string::npos || pair.compare(0, eq, "id") != 0) continue;
        std::string value = pair.substr(eq + 1);
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// The stored picture and the orientation that turns it upright; none (logged) when unreadable. With
// drawn, it is decoded only as finely as drawing it at that size needs (a big photo is reduced while it
// is decoded, never held whole); its size in points stays the whole picture's.
UIImageRef uprightImage(const detail::AssetRecord& record, const UIImage::DrawnPixels& drawn = {}) {
    auto data = foundation::dataWithContentsOfFile(record.devicePath);
    // An empty drawn asks for the full decode.
    UIImageRef decoded = !data ? nullptr : drawn ? UIImage::imageWithDataScaleDrawnAt(*data, 1, drawn)
                                                 : UIImage::imageWithData(*data);
    if (!decoded) {
        NSLog("ALAssetRepresentation: cannot read the image of asset %@ at %@", record.identifier, record.devicePath);
        return nullptr;
    }
    // Only attaches the orientation; the pixels stay as stored until something draws the image.
    return UIImage::imageWithCGImageScaleOrientation(decoded->CGImage(), decoded->scale(),
                                                     UIImageOrientationFromExif(record.exifOrientation));
}

// The factor that fits a picture of size into the screen (long side to long side), never above 1.
double screenFitFactor(CGSize size) {
    auto profile = foundation::DeviceProfile::current();
    const double scale = profile->screenScale() > 0 ? profile->screenScale() : 1;
    const double screenW = profile->portraitScreenSize().width * scale;
    const double screenH = profile->portraitScreenSize().height * scale;
    const double screenLong = std::max(screenW, screenH), screenShort = std::min(screenW, screenH);
    // Long side is matched to long side, so a landscape photo is fitted as if the screen were
    // turned. On a 640 by 960 pixel screen, a 3264 by 2448 photo gets the smaller of 960/3264 and
    // 640/2448, about 0.261, and becomes 853 by 640.
    const double imageLong = std::max(size.width, size.height), imageShort = std::min(size.width, size.height);
    if (screenLong <= 0 || screenShort <= 0 || imageLong <= 0 || imageShort <= 0) return 1;
    return std::min({1.0, screenLong / imageLong, screenShort / imageShort});
}

// The factor that makes the picture's short side the thumbnail's side.
double thumbnailFactor(CGSize size, int side) {
    const double shortSide = std::min(size.width, size.height);
    // May exceed 1: a 100 by 200 picture with side 150 gives 1.5.
    return shortSide > 0 ? side / shortSide : 1;
}

CGSize scaled(CGSize size, double factor) { return {size.width * factor, size.height * factor}; }

// Draws image (orientation applied) into a new bitmap of pixelSize, at rect inside it.
CGImageRef render(const UIImageRef& image, int width, int height, CGRect rect) {
    // At scale 1 a point is a pixel, so rect is in pixels too.
    auto context = CGContext::createBitmapContext(width, height, 1, image->CGImage()->isOpaque());
    if (!context) return nullptr;
    CGContextSetInterpolationQuality(context, CGInterpolationQuality::High);
    // drawInRect draws into the current context, so the new bitmap is current just for that call.
    UIGraphicsPushContext(context);
    image->drawInRect(rect);
    UIGraphicsPopContext();
    return context->makeImage();
}

// Image work may meet a bitmap too large to allocate; that is a picture that cannot be shown, not a
// reason to take the process down.
template <class Body>
CGImageRef guarded(const detail::AssetRecord& record, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        NSLog("ALAssetRepresentation: cannot make an image of asset %@: %s", record.identifier, e.what());
        return nullptr;
    }
}

}  // namespace

// ---- ALAssetRepresentation

std::shared_ptr<foundation::NSURL> ALAssetRepresentation::url() const {
    return foundation::NSURL::URLWithString(record_.assetURL());
}

ALAssetOrientation ALAssetRepresentation::orientation() const {
    // The cast relies on both enumerations numbering the orientations alike.
    return static_cast<ALAssetOrientation>(UIImageOrientationFromExif(record_.exifOrientation));
}

CGImageRef ALAssetRepresentation::fullResolutionImage() const {
    return guarded(record_, [&]() -> CGImageRef {
        // The pixels come back unturned; a caller needs orientation() to show them upright.
        auto image = uprightImage(record_);
        return image ? image->CGImage() : nullptr;
    });
}

CGImageRef ALAssetRepresentation::fullScreenImage() const {
    return guarded(record_, [&]() -> CGImageRef {
        // The factor depends only on the long and short sides, so a quarter turn does not change
        // it, and the decoder and the drawing below agree on the size.
        auto image = uprightImage(record_, [](CGSize points) { return scaled(points, screenFitFactor(points)); });
        if (!image) return nullptr;
        const CGSize size = image->size();
        const double factor = screenFitFactor(size);
        // A very thin picture could round to zero, hence the minimum of one pixel.
        const int width = std::max(1, static_cast<int>(std::lround(size.width * factor)));
        const int height = std::max(1, static_cast<int>(std::lround(size.height * factor)));
        return render(image, width, height, CGRect{{0, 0}, {static_cast<CGFloat>(width), static_cast<CGFloat>(height)}});
    });
}

// ---- ALAsset

std::shared_ptr<ALAssetRepresentation> ALAsset::defaultRepresentation() const {
    return std::make_shared<ALAssetRepresentation>(record_);
}

CGImageRef ALAsset::thumbnail() const {
    return guarded(record_, [&]() -> CGImageRef {
        auto profile = foundation::DeviceProfile::current();
        const double scale = profile->screenScale() > 0 ? profile->screenScale() : 1;
        const int side = std::max(1, static_cast<int>(std::lround(75 * scale)));
        // Capped at 1 for decoding, as there is no detail beyond the stored pixels; the drawing
        // below may still enlarge a small picture.
        auto image = uprightImage(record_, [side](CGSize points) {
            return scaled(points, std::min(1.0, thumbnailFactor(points, side)));
        });
        if (!image) return nullptr;
        const CGSize size = image->size();
        const CGSize drawn = scaled(size, thumbnailFactor(size, side));
        // Centres the picture and lets the bitmap's edges crop the long side. With side 150, a
        // 3264 by 2448 photo is drawn 200 by 150 from x = -25, losing 25 pixels left and right.
        return render(image, side, side, CGRect{{(side - drawn.width) / 2, (side - drawn.height) / 2}, drawn});
    });
}

// ---- ALAssetsLibrary

void ALAssetsLibrary::assetForURLResultBlockFailureBlock(std::shared_ptr<foundation::NSURL> assetURL,
                                                         ALAssetsLibraryAssetForURLResultBlock resultBlock,
                                                         ALAssetsLibraryAccessFailureBlock failureBlock) {
    // The task holds everything it needs: the library itself may be gone by the time it runs.
    dispatch::dispatch_async(
        dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
        [url = std::move(assetURL), result = std::move(resultBlock), failure = std::move(failureBlock)] {
            // Both blocks run on the global queue's thread, so a block that touches views must
            // move to the main queue first. Either block may be empty.
            auto fail = [&](const NSError& error) {
                if (failure) failure(error);
            };
            std::shared_ptr<ALAsset> asset;
            try {
                auto identifier = url ? assetIdentifier(*url) : std::nullopt;
                if (!identifier) {
                    fail(assetsError(ALAssetsLibraryUnknownError,
                                     "The asset URL " + (url ? url->absoluteString() : std::string("(null)")) +
                                         " names no photo-library asset."));
                    return;
                }
                auto index = detail::readAssetIndex();
                if (!index) {
                    fail(assetsError(ALAssetsLibraryDataUnavailableError, "The photo library is not available."));
                    return;
                }
                // With duplicate identifiers the first record in the index wins.
                auto found = std::find_if(index->begin(), index->end(),
                                          [&](const detail::AssetRecord& r) { return r.identifier == *identifier; });
                if (found != index->end()) asset = std::make_shared<ALAsset>(*found);
            } catch (const std::exception& e) {
                fail(assetsError(ALAssetsLibraryUnknownError, std::string("The photo library failed: ") + e.what()));
                return;
            }
            // An identifier absent from the index is no failure: the result block gets a null
            // asset. The call stands outside the try so that an exception from the block is not
            // reported as a library error.
            if (result) result(asset);
        });
}

}  // namespace ui
