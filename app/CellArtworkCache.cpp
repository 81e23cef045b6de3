#include "app/CellArtworkCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "foundation/DeviceRoot.h"
#include "graphics/CGContext.h"
#include "graphics/CGImage.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace lumarc {

using graphics::CGFloat;
using graphics::CGSize;
using graphics::UIImage;
using graphics::UIImageRef;

namespace {

std::string sizeKey(CGFloat rowHeight, CGFloat screenScale) {
    return std::to_string(rowHeight) + "@" + std::to_string(screenScale);
}

CGSize pixelsOf(CGSize points, CGFloat screenScale) {
    return {std::max<CGFloat>(1, std::round(points.width * screenScale)),
            std::max<CGFloat>(1, std::round(points.height * screenScale))};
}

}  // namespace

CGSize CellArtworkCache::shownSize(CGSize points, CGFloat rowHeight) {
    const CGFloat scale = points.height > rowHeight && points.height > 0 ? rowHeight / points.height : 1;
    return {points.width * scale, points.height * scale};
}

UIImageRef CellArtworkCache::cellPicture(const UIImageRef& image, CGFloat rowHeight, CGFloat screenScale) {
    if (!image) return nullptr;
    if (!(screenScale > 0)) screenScale = 1;
    const CGSize pixels = pixelsOf(shownSize(image->size(), rowHeight), screenScale);
    const int width = static_cast<int>(pixels.width), height = static_cast<int>(pixels.height);
    const auto& bitmap = image->CGImage();
    if (bitmap->width() == width && bitmap->height() == height &&
        image->imageOrientation() == graphics::UIImageOrientation::Up) {
        return UIImage::imageWithCGImageScaleOrientation(bitmap, screenScale, graphics::UIImageOrientation::Up);
    }
    auto context = graphics::CGContext::createBitmapContext(width, height, 1, bitmap->isOpaque());
    if (!context) return nullptr;
    graphics::CGContextSetInterpolationQuality(context, graphics::CGInterpolationQuality::High);
    graphics::UIGraphicsPushContext(context);
    image->drawInRect({{0, 0}, pixels});
    graphics::UIGraphicsPopContext();
    return UIImage::imageWithCGImageScaleOrientation(context->makeImage(), screenScale,
                                                     graphics::UIImageOrientation::Up);
}

UIImageRef CellArtworkCache::fromCopy(const std::string& devicePath, const struct timespec& modified,
                                      const std::vector<std::string>& copies, CGFloat rowHeight, CGFloat screenScale) {
    // Artwork files carry no "@2x" marks: the picture's size in points is its size in pixels.
    const auto whole = UIImage::pixelSizeOfImageFile(devicePath, kMaxFileBytes);
    if (!whole || whole->width < 1 || whole->height < 1) return nullptr;
    const CGSize needed = pixelsOf(shownSize(*whole, rowHeight), screenScale);
    for (const std::string& copy : copies) {
        const auto host = foundation::DeviceRoot::resolve(copy);
        struct stat st {};
        if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_mtim.tv_sec < modified.tv_sec ||
            (st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec < modified.tv_nsec)) {
            continue;  // made before the picture it should show
        }
        const auto size = UIImage::pixelSizeOfImageFile(copy, kMaxFileBytes);
        if (!size || size->width < needed.width || size->height < needed.height || size->height > whole->height) continue;
        // The same shape: its width within a pixel of the picture's at its height.
        if (std::abs(size->width - whole->width * size->height / whole->height) > 1) continue;
        const auto image = UIImage::imageWithContentsOfFileDrawnAt(copy, kMaxFileBytes, [&](CGSize) { return needed; });
        if (!image) continue;
        // Laid out at the whole picture's size, as the cell would lay out the file itself.
        const CGFloat scale = image->CGImage()->height() / whole->height;
        return cellPicture(UIImage::imageWithCGImageScaleOrientation(image->CGImage(), scale,
                                                                     graphics::UIImageOrientation::Up),
                           rowHeight, screenScale);
    }
    return nullptr;
}

UIImageRef CellArtworkCache::imageForFile(const std::string& devicePath, CGFloat rowHeight, CGFloat screenScale,
                                          const std::vector<std::string>& copies) {
    const auto host = foundation::DeviceRoot::resolve(devicePath);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return nullptr;
    const std::string key = "file\n" + devicePath + "\n" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) +
                            ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec) + "\n" + sizeKey(rowHeight, screenScale);
    if (auto kept = find(key)) return kept;
    UIImageRef image = copies.empty() ? nullptr : fromCopy(devicePath, st.st_mtim, copies, rowHeight, screenScale);
    if (!image) {
        auto drawn = [&](CGSize points) { return pixelsOf(shownSize(points, rowHeight), screenScale); };
        image = cellPicture(UIImage::imageWithContentsOfFileDrawnAt(devicePath, kMaxFileBytes, drawn), rowHeight,
                            screenScale);
    }
    if (image) keep(key, image);
    return image;
}

UIImageRef CellArtworkCache::imageForData(const foundation::NSData& data, CGFloat rowHeight, CGFloat screenScale) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    const std::string key = "data\n" + std::to_string(data.size()) + ":" +
                            std::to_string(std::hash<std::string_view>{}(bytes)) + "\n" +
                            sizeKey(rowHeight, screenScale);
    if (auto kept = find(key)) return kept;
    auto drawn = [&](CGSize points) { return pixelsOf(shownSize(points, rowHeight), screenScale); };
    auto image = cellPicture(UIImage::imageWithDataScaleDrawnAt(data, 1.0, drawn), rowHeight, screenScale);
    if (image) keep(key, image);
    return image;
}

UIImageRef CellArtworkCache::find(const std::string& key) {
    const auto found = images_.find(key);
    if (found == images_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second.second);
    return found->second.first;
}

void CellArtworkCache::keep(const std::string& key, const UIImageRef& image) {
    if (capacity_ == 0) return;
    order_.push_front(key);
    images_[key] = {image, order_.begin()};
    while (order_.size() > capacity_) {
        images_.erase(order_.back());
        order_.pop_back();
    }
}

}  // namespace lumarc
