#pragma once
// The photo library as the assets framework shows it: a library object that looks an asset up by its
// URL and answers through callbacks, the asset, and the asset's default representation with its images.
//
// The device's photos are the camera roll under "/var/mobile/Media/DCIM/100APPLE", listed by the index
// kAssetIndexPath (an array of dictionaries "id", "path", "ext", "width", "height", "orientation",
// "date"; the device generator writes it). An asset's URL is
// "assets-library://asset/asset.<ext>?id=<id>&ext=<ext>"; the asset is found by its "id".
//
// Answers: assetForURL... returns at once and later calls exactly one of its two callbacks, on a task of
// the default-priority global queue, never on the caller's thread and never on the main queue. So a
// caller may block its own thread (the main thread, say) until the answer has come. Every request is
// answered: whatever goes wrong inside the lookup ends in the failure callback.
//
// Assets and representations are immutable snapshots of the index entry, independent of the library
// that made them (the library may be gone when the callback runs). Their images are decoded from the
// file at each call; an image that cannot be read gives nil, with a log line, never a crash.
// Thread-safety: every operation here is safe from any thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSError.h"
#include "foundation/NSURL.h"
#include "graphics/CGImage.h"
#include "graphics/GraphicsFwd.h"

namespace ui {

inline constexpr std::string_view kAssetIndexPath = "/var/mobile/Media/PhotoData/AssetIndex.plist";

inline constexpr const char* ALAssetsLibraryErrorDomain = "ALAssetsLibraryErrorDomain";
enum ALAssetsLibraryErrorCode : long {
    ALAssetsLibraryUnknownError = -1,
    // The photo library's data cannot be read (no index, or a malformed one).
    ALAssetsLibraryDataUnavailableError = -3310,
};

// Numbered as the phone numbers them (the same as UIImageOrientation).
enum class ALAssetOrientation {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

namespace detail {
// One photo of the index.
struct AssetRecord {
    std::string identifier;
    std::string devicePath;
    std::string extension;  // as the index has it: "JPG", "PNG"
    int exifOrientation = 1;
    std::string assetURL() const;
};
// The index in camera-roll order (entries without "id" or "path" are skipped); none when the index is
// missing or not an array.
std::optional<std::vector<AssetRecord>> readAssetIndex();
}  // namespace detail

class ALAssetRepresentation {
public:
    explicit ALAssetRepresentation(detail::AssetRecord record) : record_(std::move(record)) {}

    // The asset's URL.
    std::shared_ptr<foundation::NSURL> url() const;
    // How the stored pixels must be turned to stand upright (the photo's EXIF orientation).
    ALAssetOrientation orientation() const;
    // The stored pixels at full size, orientation not applied; nil when the file cannot be read.
    graphics::CGImageRef fullResolutionImage() const;
    // The picture upright (orientation applied), scaled down, aspect kept, to fit the device's screen
    // in pixels (its points times its scale) with the long side along the screen's long side, the way
    // the picture is shown full screen in either orientation; never enlarged. Nil when the file cannot
    // be read.
    graphics::CGImageRef fullScreenImage() const;

private:
    detail::AssetRecord record_;
};

class ALAsset {
public:
    explicit ALAsset(detail::AssetRecord record) : record_(std::move(record)) {}

    std::shared_ptr<ALAssetRepresentation> defaultRepresentation() const;
    // A square of the upright picture, its middle cut to fill 75 x 75 points at the screen's scale.
    // Nil when the file cannot be read.
    graphics::CGImageRef thumbnail() const;

private:
    detail::AssetRecord record_;
};

class ALAssetsLibrary {
public:
    // The asset, or nil when the URL names no asset of the library.
    using ALAssetsLibraryAssetForURLResultBlock = std::function<void(std::shared_ptr<ALAsset> asset)>;
    using ALAssetsLibraryAccessFailureBlock = std::function<void(const foundation::NSError& error)>;

    ALAssetsLibrary() = default;

    // assetForURL:resultBlock:failureBlock: — looks the URL up on a global queue and calls one of the
    // blocks there (see the header comment):
    //  - a URL of the form above whose id the index lists: resultBlock with the asset;
    //  - such a URL whose id the index does not list: resultBlock with nil;
    //  - nil, another scheme or host, or no "id" in the query: failureBlock (ALAssetsLibraryUnknownError);
    //  - no readable index: failureBlock (ALAssetsLibraryDataUnavailableError).
    // An empty block stands for one that does nothing.
    void assetForURLResultBlockFailureBlock(std::shared_ptr<foundation::NSURL> assetURL,
                                            ALAssetsLibraryAssetForURLResultBlock resultBlock,
                                            ALAssetsLibraryAccessFailureBlock failureBlock);
};

}  // namespace ui
