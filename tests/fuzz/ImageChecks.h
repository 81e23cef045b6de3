#pragma once
// What the image fuzz programs do with one input: decode it as the app does (UIImage imageWithData),
// check what UIImage.h and CGImage.h promise about the result, then draw and re-encode small images
// so the drawing and encoding paths see decoded pictures of every shape. A broken promise aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "foundation/NSData.h"
#include "graphics/CGImage.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace fuzzimage {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}
inline void check(bool ok, const char* what) {
    if (!ok) broken(what);
}

// Re-encoding costs time with the pixel count; bigger images are only decoded and checked.
constexpr std::int64_t kReencodePixels = 128 * 128;

inline void checkBitmap(const graphics::CGImage& bitmap) {
    check(graphics::CGImage::sizeAllowed(bitmap.width(), bitmap.height()), "a decoded bitmap within the size limits");
    check(bitmap.bytesPerRow() == static_cast<std::size_t>(bitmap.width()) * 4, "bytesPerRow is width * 4");
    const std::size_t n = static_cast<std::size_t>(bitmap.width()) * bitmap.height();
    const std::uint32_t* px = bitmap.pixels();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = px[i], a = p >> 24;
        if (bitmap.isOpaque()) check(a == 255, "an opaque bitmap has alpha 255 everywhere");
        check(((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a,
              "premultiplied pixels: no colour above alpha");
    }
}

// The same picture: equal sizes, and pixels equal but for rounding of alpha's division (tolerance).
inline void checkSamePixels(const graphics::CGImage& a, const graphics::CGImage& b, int tolerance, const char* what) {
    check(a.width() == b.width() && a.height() == b.height(), what);
    const std::size_t n = static_cast<std::size_t>(a.width()) * a.height();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = a.pixels()[i], q = b.pixels()[i];
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF);
            check(d <= tolerance && d >= -tolerance, what);
        }
    }
}

inline void exercise(std::span<const std::uint8_t> bytes, bool jpeg) {
    using namespace graphics;
    const foundation::NSData data(bytes.begin(), bytes.end());
    const UIImageRef image = UIImage::imageWithData(data);
    if (!image) return;
    const CGImageRef bitmap = image->CGImage();
    check(bitmap != nullptr, "an image has a bitmap");
    checkBitmap(*bitmap);
    check(image->scale() == 1.0, "imageWithData decodes at scale 1");
    check(image->imageOrientation() == UIImageOrientation::Up, "decoded images are stored Up");
    check(image->size().width == bitmap->width() && image->size().height == bitmap->height(), "size in points");
    if (auto exif = image->exifOrientation()) {
        check(*exif >= 1 && *exif <= 8, "an EXIF orientation is 1..8");
        check(jpeg, "only a JPEG has an EXIF orientation");
    }
    if (jpeg) check(bitmap->isOpaque(), "a JPEG decodes opaque");

    if (std::int64_t{bitmap->width()} * bitmap->height() > kReencodePixels) return;

    // Drawn upright into a small context, as the app's thumbnails are; every orientation of the
    // EXIF tag, or the one the input's length picks.
    const auto orientation = UIImageOrientationFromExif(image->exifOrientation().value_or(static_cast<int>(bytes.size() % 8) + 1));
    const auto turned = UIImage::imageWithCGImageScaleOrientation(bitmap, 2, orientation);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(24, 16), false, 1);
    turned->drawInRect(CGRectMake(1, 1, 22, 14));
    turned->drawAtPoint(CGPointMake(-3, 2));
    const UIImageRef drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    check(drawn && drawn->CGImage()->width() == 24 && drawn->CGImage()->height() == 16, "the context's image size");
    checkBitmap(*drawn->CGImage());

    // PNG keeps the stored bitmap; alpha's division may round by one step.
    const auto png = UIImagePNGRepresentation(image);
    check(png.has_value(), "a decoded image encodes as PNG");
    const UIImageRef back = UIImage::imageWithData(*png);
    check(back != nullptr, "our own PNG decodes");
    checkSamePixels(*bitmap, *back->CGImage(), bitmap->isOpaque() ? 0 : 1, "PNG keeps the pixels");
    check(back->CGImage()->isOpaque() == bitmap->isOpaque() || !bitmap->isOpaque(), "PNG keeps opacity");

    // JPEG of the turned image carries its orientation as the EXIF tag.
    const auto jpg = UIImageJPEGRepresentation(turned, static_cast<double>(bytes.size() % 11) / 10);
    check(jpg.has_value(), "a decoded image encodes as JPEG");
    const UIImageRef fromJpeg = UIImage::imageWithData(*jpg);
    check(fromJpeg != nullptr, "our own JPEG decodes");
    check(fromJpeg->CGImage()->width() == bitmap->width() && fromJpeg->CGImage()->height() == bitmap->height(),
          "JPEG keeps the size");
    const int expectedExif = orientation == UIImageOrientation::Up ? 0 : 1;
    check(fromJpeg->exifOrientation().has_value() == (expectedExif == 1), "JPEG writes the orientation");
    if (expectedExif) check(UIImageOrientationFromExif(*fromJpeg->exifOrientation()) == orientation, "the EXIF tag read back");
}

}  // namespace fuzzimage
