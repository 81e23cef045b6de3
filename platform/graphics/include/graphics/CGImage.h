#pragma once
// CGImage: a decoded bitmap as every drawing operation keeps it: 32-bit pixels, premultiplied alpha,
// in Cairo's ARGB32 layout (one native-endian uint32 per pixel, 0xAARRGGBB), rows from top to bottom.
// Images are shared and immutable once handed out (CGImageRef = shared_ptr<const CGImage>).
//
// Size limits: no side above kMaxSide pixels and no more than kMaxPixels pixels in all (64 megapixels,
// 256 MiB of bitmap). Decoders refuse a file whose header claims more, before allocating anything,
// so a hostile header cannot make the program allocate gigabytes.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/GraphicsFwd.h"

namespace graphics {

class CGImage {
public:
    static constexpr int kMaxSide = 32767;  // Cairo's own limit for an image surface
    static constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

    // Whether a bitmap of width x height pixels is allowed (both sides at least 1).
    static bool sizeAllowed(std::int64_t width, std::int64_t height);

    // A new bitmap, every pixel transparent black (opaque black when opaque). None when the size is not
    // allowed. The caller may fill it through mutablePixels() before sharing it.
    static std::shared_ptr<CGImage> create(int width, int height, bool opaque = false);
    // As create(), but the pixels are left unset: the caller writes every one before sharing it (a
    // copy of a whole bitmap need not clear it first).
    static std::shared_ptr<CGImage> createForOverwrite(int width, int height, bool opaque = false);

    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes from one row to the next (always width * 4).
    std::size_t bytesPerRow() const { return static_cast<std::size_t>(width_) * 4; }
    const std::uint32_t* pixels() const { return pixels_.get(); }
    std::uint32_t* mutablePixels() { return pixels_.get(); }
    // True when the producer guarantees alpha 255 everywhere (a JPEG, an opaque context).
    bool isOpaque() const { return opaque_; }

    // REQUIRES: 0 <= x < width, 0 <= y < height.
    // The stored, premultiplied pixel 0xAARRGGBB.
    std::uint32_t pixelAt(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    struct RGBA {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const RGBA&) const = default;
    };
    // The pixel with its alpha divided out (rounded); transparent pixels give 0, 0, 0, 0.
    RGBA colorAt(int x, int y) const;

    // Use create() or createForOverwrite(); public only for make_shared.
    struct Unset {};
    CGImage(int width, int height, bool opaque);
    CGImage(int width, int height, bool opaque, Unset);

private:
    int width_;
    int height_;
    bool opaque_;
    std::unique_ptr<std::uint32_t[]> pixels_;  // width * height
};

inline std::size_t CGImageGetWidth(const CGImageRef& image) { return image ? image->width() : 0; }
inline std::size_t CGImageGetHeight(const CGImageRef& image) { return image ? image->height() : 0; }

}  // namespace graphics
