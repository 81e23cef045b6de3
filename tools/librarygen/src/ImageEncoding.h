#pragma once
// Plain RGB rasters and their JPEG/PNG encoding for generated images (covers, photos).

#include <cstdint>
#include <optional>
#include <vector>

namespace librarygen {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3, rows top to bottom

    RgbImage(int w, int h, std::uint32_t rgb);
    void fillRect(int x, int y, int w, int h, std::uint32_t rgb);
};

std::optional<std::vector<std::uint8_t>> encodeJpeg(const RgbImage& image, int quality);
std::optional<std::vector<std::uint8_t>> encodePng(const RgbImage& image);
// Returns the JPEG with an Exif APP1 segment holding only the Orientation tag (1-8) right after SOI;
// a JFIF APP0 segment is dropped, as camera files carry Exif alone. Input that is not a JPEG comes back
// unchanged.
std::vector<std::uint8_t> withExifOrientation(const std::vector<std::uint8_t>& jpeg, int orientation);

}  // namespace librarygen
