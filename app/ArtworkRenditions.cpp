#include "app/ArtworkRenditions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/LibrarySQL.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSLog.h"
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace lumarc {

using foundation::NSData;
using foundation::NSLog;

namespace {

// The picture at half its size in each side (odd last rows and columns left out): each pixel the mean
// of the four it covers, premultiplied channels averaged as they are.
graphics::CGImageRef halved(const graphics::CGImage& source) {
    const int width = source.width() / 2, height = source.height() / 2;
    auto half = graphics::CGImage::create(width, height, source.isOpaque());
    if (!half) return nullptr;
    const std::uint32_t* in = source.pixels();
    std::uint32_t* out = half->mutablePixels();
    const std::size_t stride = static_cast<std::size_t>(source.width());
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* top = in + static_cast<std::size_t>(2 * y) * stride;
        const std::uint32_t* bottom = top + stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            // Two channels at a time: 0x00FF00FF lanes leave room for the sum of four.
            const std::uint32_t low = ((a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) + (d & 0x00FF00FF) +
                                       0x00020002) >> 2 & 0x00FF00FF;
            const std::uint32_t high = (((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF) + ((c >> 8) & 0x00FF00FF) +
                                        ((d >> 8) & 0x00FF00FF) + 0x00020002) >> 2 & 0x00FF00FF;
            out[static_cast<std::size_t>(y) * width + x] = low | high << 8;
        }
    }
    return half;
}

}  // namespace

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
    // Halved copies of the picture, each from the one before: a copy is drawn from the smallest that still
    // has twice its pixels, so the filter averages as many pixels per copy pixel as from the whole
    // picture while reading a fraction of them. (Only for an upright picture at one pixel per point; any
    // other is drawn from the whole, orientation applied.)
    levels_.push_back(image_);
    int smallest = std::numeric_limits<int>::max();
    for (const auto& job : jobs) {
        if (job.first > 0) smallest = std::min(smallest, std::min(job.first, job.second));
    }
    if (image_->imageOrientation() == graphics::UIImageOrientation::Up && image_->scale() == 1) {
        for (;;) {
            const graphics::CGImage& last = *levels_.back()->CGImage();
            if (std::min(last.width(), last.height()) / 2 < 2 * std::int64_t{smallest}) break;
            auto half = halved(last);
            if (!half) break;
            levels_.push_back(graphics::UIImage::imageWithCGImage(std::move(half)));
        }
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
    // The smallest halved copy with at least twice the pixels in each side, else the whole picture.
    graphics::UIImageRef source = levels_.front();
    for (const auto& level : levels_) {
        const graphics::CGImage& bitmap = *level->CGImage();
        if (bitmap.width() >= 2 * pixels.first && bitmap.height() >= 2 * pixels.second) source = level;
    }
    graphics::UIGraphicsBeginImageContextWithOptions(size, true, 1.0);
    // Cairo's good filter averages the pixels a copy's pixel covers; its best one is some 10 times
    // slower for no difference a thumbnail shows.
    graphics::CGContextSetInterpolationQuality(graphics::UIGraphicsGetCurrentContext(),
                                               graphics::CGInterpolationQuality::Medium);
    source->drawInRect({{0, 0}, size});
    const graphics::UIImageRef scaled = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    return scaled ? graphics::UIImageJPEGRepresentation(scaled, 1.0) : std::nullopt;
}

}  // namespace lumarc
