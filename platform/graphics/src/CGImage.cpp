#include "graphics/CGImage.h"

#include <algorithm>

#include "PixelRuns.h"

namespace graphics {

bool CGImage::sizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPixels;
}

CGImage::CGImage(int width, int height, bool opaque, Unset)
    : width_(width),
      height_(height),
      opaque_(opaque),
      pixels_(std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(width) *
                                                              static_cast<std::size_t>(height))) {}

CGImage::CGImage(int width, int height, bool opaque) : CGImage(width, height, opaque, Unset{}) {
    detail::fillPixels(pixels_.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                       opaque ? 0xFF000000u : 0u);
}

std::shared_ptr<CGImage> CGImage::create(int width, int height, bool opaque) {
    if (!sizeAllowed(width, height)) return nullptr;
    return std::make_shared<CGImage>(width, height, opaque);
}

std::shared_ptr<CGImage> CGImage::createForOverwrite(int width, int height, bool opaque) {
    if (!sizeAllowed(width, height)) return nullptr;
    return std::make_shared<CGImage>(width, height, opaque, Unset{});
}

CGImage::RGBA CGImage::colorAt(int x, int y) const {
    std::uint32_t p = pixelAt(x, y);
    std::uint32_t a = p >> 24;
    if (a == 0) return {};
    auto un = [a](std::uint32_t v) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a)); };
    return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), static_cast<std::uint8_t>(a)};
}

}  // namespace graphics
