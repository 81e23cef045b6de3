/*
 * Turns a cover file or image data into a bitmap of the pixels a list cell shows, and keeps a
 * bounded number of results. A request builds a key from the source plus row height and screen
 * scale, and a hit returns at once. On a miss, a file tries a smaller fitted copy before the whole
 * picture, while data is decoded directly; both ways end in cellPicture, which does the final
 * scaling. The map and the recency list hold the same keys and must change together.
 */
#include "app/CellArtworkCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/ArtworkRenditions.h"
#include "foundation/DeviceFiles.h"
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

// Each side is at least 1, so a very thin picture still gets a bitmap: 2x600 points in a 60-point
// row is shown at 0.2x60, and at scale 2 the width rounds to 0 and is raised to 1, giving 1x120.
CGSize pixelsOf(CGSize points, CGFloat screenScale) {
    return {std::max<CGFloat>(1, std::round(points.width * screenScale)),
            std::max<CGFloat>(1, std::round(points.height * screenScale))};
}

// Up to limit bytes of an open file from its start; with prefix the first limit bytes of any file,
// else none for a file of more than limit bytes. The buffer starts at the file's size (fstat), so a
// small file costs a small read.
std::optional<foundation::NSData> readBounded(int fd, std::size_t limit, bool prefix) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    if (!prefix && static_cast<std::uintmax_t>(st.st_size) > limit) return std::nullopt;
    // One byte more than the file's size leaves room for the read that returns 0, so a 40-byte
    // file fits in 41 bytes and its end is seen without growing the buffer. The cap of limit + 1
    // lets a full buffer prove that the file exceeds the limit.
    foundation::NSData bytes(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > limit) break;  // more than may be taken
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Checked again by bytes read, since the file may have grown after fstat.
    if (done > limit && !prefix) return std::nullopt;
    bytes.resize(std::min(done, limit));
    return bytes;
}

}  // namespace

// A picture is only shrunk: 600x300 in a 60-point row becomes 120x60, while 40x30 keeps its size.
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
    // A bitmap that already has the right pixels is only wrapped again with the screen's scale. A
    // rotated one must be drawn even at a matching size, because its pixels are not yet in the
    // order shown.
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

// Null means that no copy will do, and imageForFile then decodes the whole picture.
UIImageRef CellArtworkCache::fromCopy(int originalFd, const struct stat& original, const FittedCopies& copies,
                                      CGFloat rowHeight, CGFloat screenScale) {
    // The whole picture's size from its header alone (artwork files carry no "@2x" marks: points are
    // pixels).
    const auto head = readBounded(originalFd, kHeaderBytes, true);
    const auto whole = head ? UIImage::pixelSizeOfData(*head) : std::nullopt;
    if (!whole || whole->width < 1 || whole->height < 1) return nullptr;
    const CGSize needed = pixelsOf(shownSize(*whole, rowHeight), screenScale);
    for (const auto& [sizeName, copy] : copies) {
        // Only the copy whose box fits the picture to the cell's pixels or more is read.
        const auto box = parseSizeName(sizeName);
        if (!box) continue;
        const double fit = std::min(box->first / whole->width, box->second / whole->height);
        // For a 600x600 picture needing 88x88 pixels, a 96x96 box gives fit 0.16 and 96 pixels,
        // which is enough; an 80x80 box is skipped. A fit of 1 or more means the box does not
        // shrink the picture, so its copy would save nothing.
        if (fit >= 1 || std::round(whole->width * fit) < needed.width || std::round(whole->height * fit) < needed.height) {
            continue;
        }
        foundation::FileDescriptor fd = foundation::DeviceFiles::openForReading(copy);
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0) continue;
        if (st.st_mtim.tv_sec < original.st_mtim.tv_sec ||
            (st.st_mtim.tv_sec == original.st_mtim.tv_sec && st.st_mtim.tv_nsec < original.st_mtim.tv_nsec)) {
            continue;  // made before the picture it should show
        }
        const auto data = readBounded(fd.get(), kMaxFileBytes, false);
        const auto size = data ? UIImage::pixelSizeOfData(*data) : std::nullopt;
        if (!size || size->width < needed.width || size->height < needed.height || size->height > whole->height) continue;
        // The same shape: its width within a pixel of the picture's at its height.
        if (std::abs(size->width - whole->width * size->height / whole->height) > 1) continue;
        const auto image = UIImage::imageWithDataScaleDrawnAt(*data, 1, [&](CGSize) { return needed; });
        if (!image) continue;
        // Laid out at the whole picture's size, as the cell would lay out the file itself.
        const CGFloat scale = image->CGImage()->height() / whole->height;
        // A bitmap 96 pixels high standing for a 600-pixel picture gets scale 0.16 and so measures
        // 600 points again, which makes cellPicture compute the same shown size as for the
        // original.
        return cellPicture(UIImage::imageWithCGImageScaleOrientation(image->CGImage(), scale,
                                                                     graphics::UIImageOrientation::Up),
                           rowHeight, screenScale);
    }
    return nullptr;
}

UIImageRef CellArtworkCache::imageForFile(const std::string& devicePath, CGFloat rowHeight, CGFloat screenScale,
                                          const FittedCopies& copies) {
    // Opened once: its status keys the picture, and a copy needs only its header.
    foundation::FileDescriptor fd = foundation::DeviceFiles::openForReading(devicePath);
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return nullptr;
    // A changed or replaced file gets a new key, so its old picture is no longer found and drops
    // off the end of the list in time.
    const std::string key = "file\n" + devicePath + "\n" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) +
                            ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec) + "\n" + sizeKey(rowHeight, screenScale);
    if (auto kept = find(key)) return kept;
    UIImageRef image = copies.empty() ? nullptr : fromCopy(fd.get(), st, copies, rowHeight, screenScale);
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
    // Built from length and hash, so equal data in separate buffers finds the same picture.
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
    // splice moves the node without copying it, so the iterator stored in the map stays valid.
    order_.splice(order_.begin(), order_, found->second.second);
    return found->second.first;
}

// Called only after find has missed, so the key is not yet in the list; pushing it twice would
// leave a stale node behind. A capacity of 0 turns keeping off.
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
