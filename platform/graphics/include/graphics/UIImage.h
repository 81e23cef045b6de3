#pragma once
// UIImage: a bitmap with a scale (pixels per point) and an orientation flag. Images are shared and
// immutable (UIImageRef = shared_ptr<UIImage>); nil means "no image".
//
// Decoding: PNG (spng; also the phone's device-optimised "CgBI" PNG) and JPEG (TurboJPEG). Anything else, broken or truncated data, and files whose
// header claims more than CGImage's limits (64 megapixels) give nil, with a log line; nothing crashes.
// A JPEG's EXIF orientation is read and offered (exifOrientation) but not applied: the decoded image
// is stored as its pixels lie, with orientation Up. File paths are device paths (DeviceRoot.h).
// Thread-safety: images may be made and read on any thread; imageNamed's cache is guarded.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/NSData.h"
#include "graphics/CGGeometry.h"
#include "graphics/CGImage.h"
#include "graphics/GraphicsFwd.h"

namespace graphics {

// Numbered as the phone numbers them.
enum class UIImageOrientation {
    Up = 0,
    Down = 1,           // turned 180 degrees
    Left = 2,           // turned 90 degrees anticlockwise
    Right = 3,          // turned 90 degrees clockwise
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// The orientation that shows an image upright whose EXIF orientation tag is exif (1..8); Up for any
// other value.
UIImageOrientation UIImageOrientationFromExif(int exif);

class UIImage {
public:
    // An image of the main bundle's resources by name: "name" tries "name@2x.png" (on a screen of scale
    // 2 or more; "@3x" first on scale 3), "name.png", then the same with ".jpg"; a name with an
    // extension tries the @2x variant of that file, then the file; "dir/name" looks in that sub-folder.
    // A file named "...@2x" has scale 2 (likewise @3x). Decoding as imageWithData; PNGs in the phone's
    // device-optimised form (a "CgBI" chunk, as device app bundles hold them) are read too. Found
    // images are kept for later calls with the same name, bundle and screen scale (as on the phone;
    // nothing evicts them here); a miss is not kept.
    static UIImageRef imageNamed(std::string_view name);
    // Reads and decodes a file; "@2x" in the file name sets scale 2. On a screen of scale 2 or more,
    // "dir/a.png" is read from "dir/a@2x.png" when that file exists.
    static UIImageRef imageWithContentsOfFile(std::string_view devicePath);
    // Decodes PNG or JPEG data at scale 1.0.
    static UIImageRef imageWithData(const foundation::NSData& data);
    // scale <= 0 counts as 1.0.
    static UIImageRef imageWithDataScale(const foundation::NSData& data, CGFloat scale);
    // For a picture that will be drawn small: given the whole picture's size in points, the size in
    // pixels it will be drawn at (at most).
    using DrawnPixels = std::function<CGSize(CGSize points)>;
    // imageWithDataScale, keeping only the pixels that drawing at drawn(...) needs: a JPEG is decoded
    // reduced (TurboJPEG's scaling, down to 1/8) as far as it still covers that size in both sides. The
    // image keeps the whole picture's size in points (its scale falls with its pixels), so it lays out
    // and draws as the whole one would. PNG decodes whole.
    static UIImageRef imageWithDataScaleDrawnAt(const foundation::NSData& data, CGFloat scale, const DrawnPixels& drawn);
    // imageWithContentsOfFile in the same way (the same "@2x" rules); a file of more than maxBytes is
    // not read at all (nil, logged), nor is anything but a regular file.
    static UIImageRef imageWithContentsOfFileDrawnAt(std::string_view devicePath, std::size_t maxBytes,
                                                     const DrawnPixels& drawn);
    // The size in pixels the header of an image file gives (PNG, JPEG), nothing decoded; none for a
    // missing file, one over maxBytes (not read), or no image.
    static std::optional<CGSize> pixelSizeOfImageFile(std::string_view devicePath, std::size_t maxBytes);
    // The same from data, which may be only the file's start (up to the JPEG frame header or the PNG
    // header chunk).
    static std::optional<CGSize> pixelSizeOfData(const foundation::NSData& data);
    // Wraps a bitmap (not copied); nil for a nil bitmap.
    static UIImageRef imageWithCGImage(CGImageRef image);
    static UIImageRef imageWithCGImageScaleOrientation(CGImageRef image, CGFloat scale,
                                                       UIImageOrientation orientation);

    // The size in points: pixels / scale, width and height swapped for the Left and Right orientations.
    CGSize size() const;
    CGFloat scale() const { return scale_; }
    UIImageOrientation imageOrientation() const { return orientation_; }
    // The stored bitmap, never nil for an existing image.
    CGImageRef CGImage() const { return bitmap_; }
    // The EXIF orientation tag (1..8) of the JPEG this image was decoded from; none otherwise.
    std::optional<int> exifOrientation() const { return exifOrientation_; }
    // The name an image from imageNamed was asked for by; none for every other image. The text front
    // end tells a bundle's icons (placeholders, marks) from content by it.
    const std::optional<std::string>& resourceName() const { return resourceName_; }

    // Draws the image upright (its orientation applied) stretched into the rectangle, in the current
    // context (UIGraphicsGetCurrentContext), with the context's interpolation quality and alpha.
    // Nothing happens without a current context.
    void drawInRect(CGRect rect) const;
    // drawInRect at the point with the image's size.
    void drawAtPoint(CGPoint point) const;

    // Use the factory operations; public only for make_shared.
    UIImage(CGImageRef bitmap, CGFloat scale, UIImageOrientation orientation, std::optional<int> exif);

private:
    CGImageRef bitmap_;
    CGFloat scale_;
    UIImageOrientation orientation_;
    std::optional<int> exifOrientation_;
    std::optional<std::string> resourceName_;
};

// PNG data of the stored bitmap (orientation not applied, alpha kept); none for a nil image.
std::optional<foundation::NSData> UIImagePNGRepresentation(const UIImageRef& image);
// JPEG data at quality 0.0 (smallest) to 1.0 (best), clamped; none for a nil image. Transparent parts
// come out over black (the premultiplied colour, alpha dropped). An orientation other than Up is
// written as the EXIF orientation tag.
std::optional<foundation::NSData> UIImageJPEGRepresentation(const UIImageRef& image, CGFloat quality);

}  // namespace graphics
