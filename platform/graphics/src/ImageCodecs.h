#pragma once
// PNG and JPEG to and from CGImage bitmaps. Inputs are untrusted: every failure gives none and a log
// line, and a header that claims more than CGImage's limits is refused before anything is allocated.

#include <cstdint>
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

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> data);
std::optional<DecodedImage> decodePNG(std::span<const std::uint8_t> data);
std::optional<DecodedImage> decodeJPEG(std::span<const std::uint8_t> data);

// The EXIF orientation of a JPEG (1..8), none when it has no readable tag.
std::optional<int> readJPEGExifOrientation(std::span<const std::uint8_t> data);

std::optional<std::vector<std::uint8_t>> encodePNG(const CGImage& image);
// quality 1..100; exifOrientation 1 writes no EXIF segment.
std::optional<std::vector<std::uint8_t>> encodeJPEG(const CGImage& image, int quality, int exifOrientation);

}  // namespace graphics::detail
