#pragma once
// PNG and JPEG to and from CGImage bitmaps. Inputs are untrusted: every failure gives none and a log
// line, and a header that claims more than CGImage's limits is refused before anything is allocated.

#include <cstdint>
#include <functional>
#include <utility>
#include <optional>
#include <span>
#include <vector>

#include "graphics/CGImage.h"

namespace graphics::detail {

struct DecodedImage {
    std::shared_ptr<CGImage> bitmap;
    std::optional<int> exifOrientation;  // JPEG only: the APP1 EXIF orientation tag (1..8)
};

enum class ImageFormat { Unknown, PNG, JPEG };
ImageFormat sniffFormat(std::span<const std::uint8_t> data);

// The fewest pixels a decoding must keep, given the picture's whole size in pixels; the decoder may
// then reduce the picture as long as it still covers that size in both sides. Empty: decode whole.
using MinimumPixels = std::function<std::pair<int, int>(int width, int height)>;

// A decoding with a reduction: the bitmap and the factor it was reduced by (1 for whole).
struct ReducedImage {
    DecodedImage image;
    double factor = 1;
};

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> data);
// decodeImage, but a JPEG comes out reduced by the smallest of TurboJPEG's scaling factors (down to 1/8)
// that keeps the minimum; PNG decodes whole.
std::optional<ReducedImage> decodeImageReduced(std::span<const std::uint8_t> data, const MinimumPixels& minimum);
// The width and height a PNG or JPEG header gives, without decoding; none when unreadable.
std::optional<std::pair<int, int>> pixelSize(std::span<const std::uint8_t> data);
std::optional<DecodedImage> decodePNG(std::span<const std::uint8_t> data);
std::optional<DecodedImage> decodeJPEG(std::span<const std::uint8_t> data, const MinimumPixels& minimum = {},
                                       double* factor = nullptr);

// The EXIF orientation of a JPEG (1..8), none when it has no readable tag.
std::optional<int> readJPEGExifOrientation(std::span<const std::uint8_t> data);

std::optional<std::vector<std::uint8_t>> encodePNG(const CGImage& image);
// quality 1..100; exifOrientation 1 writes no EXIF segment.
std::optional<std::vector<std::uint8_t>> encodeJPEG(const CGImage& image, int quality, int exifOrientation);

}  // namespace graphics::detail
