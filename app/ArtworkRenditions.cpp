#include "app/ArtworkRenditions.h"

#include <algorithm>
#include <cmath>

#include "app/LibrarySQL.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSLog.h"
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace lumarc {

using foundation::NSData;
using foundation::NSLog;

std::optional<std::pair<int, int>> parseSizeName(std::string_view name) {
    const std::size_t x = name.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto w = parseInteger(name.substr(0, x)), h = parseInteger(name.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > graphics::CGImage::kMaxSide || *h > graphics::CGImage::kMaxSide)
        return std::nullopt;
    return std::make_pair(static_cast<int>(*w), static_cast<int>(*h));
}

ArtworkRenditions::ArtworkRenditions(graphics::UIImageRef image, const std::vector<std::string>& sizeNames)
    : image_(std::move(image)) {
    const graphics::CGSize points = image_->size();
    const long width = std::max(1L, std::lround(points.width * image_->scale()));
    const long height = std::max(1L, std::lround(points.height * image_->scale()));
    // Pixel size 0 x 0 stands for the full-size image.
    std::vector<std::pair<int, int>> jobs{{0, 0}};
    for (const auto& name : sizeNames) {
        std::pair<int, int> pixels{-1, -1};  // no size: no file
        if (const auto box = parseSizeName(name)) {
            const double s =
                std::min(static_cast<double>(box->first) / width, static_cast<double>(box->second) / height);
            // Never enlarged: an image that fits already is the full-size file's bytes.
            pixels = s >= 1.0 ? std::pair{0, 0}
                              : std::pair{std::clamp(static_cast<int>(std::lround(width * s)), 1, box->first),
                                          std::clamp(static_cast<int>(std::lround(height * s)), 1, box->second)};
        } else {
            NSLog("artwork size %@ is not a size", name);
        }
        pixelsOfSize_[name] = pixels;
        if (pixels.first >= 0 && std::find(jobs.begin(), jobs.end(), pixels) == jobs.end()) jobs.push_back(pixels);
    }
    std::vector<std::optional<NSData>> results(jobs.size());
    const auto group = dispatch::dispatch_group_create();
    const auto queue = dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_HIGH, 0);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        dispatch::dispatch_group_async(group, queue, [this, &jobs, &results, i] { results[i] = encode(jobs[i]); });
    }
    dispatch::dispatch_group_wait(group, dispatch::DISPATCH_TIME_FOREVER);
    for (std::size_t i = 0; i < jobs.size(); ++i) byPixels_.emplace(jobs[i], std::move(results[i]));
}

const std::optional<NSData>& ArtworkRenditions::forSizeName(const std::string& name) const {
    static const std::optional<NSData> kNone;
    const auto pixels = pixelsOfSize_.find(name);
    if (pixels == pixelsOfSize_.end()) return kNone;
    const auto found = byPixels_.find(pixels->second);
    return found == byPixels_.end() ? kNone : found->second;
}

std::optional<NSData> ArtworkRenditions::encode(std::pair<int, int> pixels) const {
    if (pixels == std::pair{0, 0}) return graphics::UIImageJPEGRepresentation(image_, 1.0);
    const graphics::CGSize size{static_cast<double>(pixels.first), static_cast<double>(pixels.second)};
    graphics::UIGraphicsBeginImageContextWithOptions(size, true, 1.0);
    // Cairo's good filter averages the pixels a copy's pixel covers; its best one is some 10 times
    // slower for no difference a thumbnail shows.
    graphics::CGContextSetInterpolationQuality(graphics::UIGraphicsGetCurrentContext(),
                                               graphics::CGInterpolationQuality::Medium);
    image_->drawInRect({{0, 0}, size});
    const graphics::UIImageRef scaled = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    return scaled ? graphics::UIImageJPEGRepresentation(scaled, 1.0) : std::nullopt;
}

}  // namespace lumarc
