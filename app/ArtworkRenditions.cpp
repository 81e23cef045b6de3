#include "app/ArtworkRenditions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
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
            const std::ptrdiff_t i = 2 * static_cast<std::ptrdiff_t>(x);
            const std::uint32_t a = top[i], b = top[i + 1], c = bottom[i], d = bottom[i + 1];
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

// For each pixel of a row of `to` pixels drawn from a row of `from` (from >= to): the source pixels it
// covers and their weights in 1/256ths, each weight the part of the source pixel inside the pixel's
// footprint. This area average is what Cairo's good filter computes (a box reconstruction sampled by a
// box as wide as the scale), without the cost of its general convolution.
struct Taps {
    static constexpr int kTaps = 6;  // a footprint of under 5 pixels touches at most 6
    static constexpr int kOne = 256;
    std::vector<int> first;             // first source pixel of each output pixel
    std::vector<int> count;             // how many source pixels it covers
    std::vector<std::uint16_t> weight;  // kTaps weights per output pixel, zero past the footprint

    Taps(int from, int to)
        : first(static_cast<std::size_t>(to)), count(static_cast<std::size_t>(to)),
          weight(static_cast<std::size_t>(to) * kTaps, 0) {
        const double ratio = static_cast<double>(from) / to;
        for (int x = 0; x < to; ++x) {
            const double a = x * ratio, b = std::min(static_cast<double>(from), (x + 1) * ratio);
            const int start = std::min(static_cast<int>(a), from - 1);
            first[static_cast<std::size_t>(x)] = start;
            std::uint16_t* w = &weight[static_cast<std::size_t>(x) * kTaps];
            int sum = 0, largest = 0;
            for (int k = 0; k < kTaps && start + k < from; ++k) {
                const double overlap = std::min<double>(start + k + 1, b) - std::max<double>(start + k, a);
                if (overlap <= 0) break;
                count[static_cast<std::size_t>(x)] = k + 1;
                w[k] = static_cast<std::uint16_t>(std::lround(overlap / ratio * kOne));
                sum += w[k];
                if (w[k] > w[largest]) largest = k;
            }
            // Rounding may leave the sum a unit off; the largest weight takes it, so flat areas stay flat.
            w[largest] = static_cast<std::uint16_t>(w[largest] + kOne - sum);
        }
    }
};

// Eight channels (two pixels) at a time down the columns, one pixel across the rows; the compiler maps
// these to the processor's vector registers.
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Wide8 = std::uint16_t __attribute__((vector_size(16)));
using Int8 = std::int32_t __attribute__((vector_size(32)));
using Float8 = float __attribute__((vector_size(32)));
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// The picture area-averaged into width x height pixels (each side at most the picture's and above a
// fifth of it), drawn opaque as over black: premultiplied channels are averaged as they are, alpha
// becomes 255. Down the columns first, in 16-bit sums (a channel times 256), then across the rows.
graphics::CGImageRef areaScaled(const graphics::CGImage& source, int width, int height) {
    // Channels are read as the bytes of each pixel and put back in the same places; only alpha is
    // named, by its place in a native 0xAARRGGBB.
    static_assert(std::endian::native == std::endian::little);
    auto out = graphics::CGImage::create(width, height, true);
    if (!out) return nullptr;
    const int sourceWidth = source.width(), sourceHeight = source.height();
    const Taps columns(sourceWidth, width), rows(sourceHeight, height);
    std::vector<float> across(columns.weight.size());
    for (std::size_t i = 0; i < across.size(); ++i) across[i] = columns.weight[i] / float{Taps::kOne * Taps::kOne};
    const std::size_t channels = static_cast<std::size_t>(sourceWidth) * 4;
    // Whole groups of eight channels; an odd last pixel is summed on its own.
    const std::size_t whole = channels / 8 * 8;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source.pixels());
    std::vector<float> row(channels);  // the sums down the columns for one row of the copy
    for (int y = 0; y < height; ++y) {
        const int first = rows.first[static_cast<std::size_t>(y)];
        const std::uint16_t* w = &rows.weight[static_cast<std::size_t>(y) * Taps::kTaps];
        const int taps = rows.count[static_cast<std::size_t>(y)];
        const std::uint8_t* in[Taps::kTaps] = {};
        Wide8 weights[Taps::kTaps] = {};
        for (int k = 0; k < taps; ++k) {
            in[k] = bytes + static_cast<std::size_t>(first + k) * channels;
            weights[k] = Wide8{} + w[k];
        }
        for (std::size_t i = 0; i < whole; i += 8) {
            Wide8 sum{};
            for (int k = 0; k < taps; ++k) {
                Bytes8 v;
                std::memcpy(&v, in[k] + i, sizeof v);
                sum += __builtin_convertvector(v, Wide8) * weights[k];
            }
            const Float8 f = __builtin_convertvector(__builtin_convertvector(sum, Int8), Float8);
            std::memcpy(&row[i], &f, sizeof f);
        }
        for (std::size_t i = whole; i < channels; ++i) {
            unsigned sum = 0;
            for (int k = 0; k < taps; ++k) sum += in[k][i] * unsigned{w[k]};
            row[i] = static_cast<float>(sum);
        }

        std::uint32_t* o = out->mutablePixels() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const float* pixel = &row[static_cast<std::size_t>(columns.first[static_cast<std::size_t>(x)]) * 4];
            const float* cw = &across[static_cast<std::size_t>(x) * Taps::kTaps];
            Float4 sum{};
            for (int k = 0; k < columns.count[static_cast<std::size_t>(x)]; ++k) {
                Float4 v;
                std::memcpy(&v, pixel + static_cast<std::ptrdiff_t>(4) * k, sizeof v);
                sum += v * cw[k];
            }
            const Int4 c = __builtin_convertvector(sum + 0.5f, Int4);
            o[x] = 0xFF000000u | static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
                   static_cast<std::uint32_t>(c[2]) << 16;
        }
    }
    return out;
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
    // Halved copies of the picture, each from the one before: a copy is area-averaged from the smallest
    // that still has its pixels, which gives what averaging the whole picture gives while reading a
    // fraction of it. (Only for an upright picture at one pixel per point; any other is drawn from the
    // whole, orientation applied.)
    levels_.push_back(image_);
    int smallestWidth = std::numeric_limits<int>::max(), smallestHeight = std::numeric_limits<int>::max();
    for (const auto& job : jobs) {
        if (job.first > 0) {
            smallestWidth = std::min(smallestWidth, job.first);
            smallestHeight = std::min(smallestHeight, job.second);
        }
    }
    // Without a copy to draw there is nothing to halve for (and twice "no copy" would overflow).
    const bool anyCopy = smallestWidth != std::numeric_limits<int>::max();
    if (upright() && anyCopy) {
        for (;;) {
            const graphics::CGImage& last = *levels_.back()->CGImage();
            if (std::int64_t{last.width()} / 2 < 2 * std::int64_t{smallestWidth} ||
                std::int64_t{last.height()} / 2 < 2 * std::int64_t{smallestHeight})
                break;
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

bool ArtworkRenditions::upright() const {
    return image_->imageOrientation() == graphics::UIImageOrientation::Up && image_->scale() == 1;
}

std::optional<NSData> ArtworkRenditions::encode(std::pair<int, int> pixels) const {
    if (pixels == std::pair{0, 0}) return graphics::UIImageJPEGRepresentation(image_, 1.0);
    const graphics::CGSize size{static_cast<double>(pixels.first), static_cast<double>(pixels.second)};
    if (upright()) {
        // The smallest level that still has the copy's pixels in each side.
        const graphics::CGImage* source = nullptr;
        for (const auto& level : levels_) {
            const graphics::CGImage& bitmap = *level->CGImage();
            if (bitmap.width() >= 2 * pixels.first && bitmap.height() >= 2 * pixels.second) source = &bitmap;
        }
        if (source && source->width() < (Taps::kTaps - 1) * pixels.first &&
            source->height() < (Taps::kTaps - 1) * pixels.second) {
            auto scaled = areaScaled(*source, pixels.first, pixels.second);
            return scaled ? graphics::UIImageJPEGRepresentation(graphics::UIImage::imageWithCGImage(std::move(scaled)), 1.0)
                          : std::nullopt;
        }
    }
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
