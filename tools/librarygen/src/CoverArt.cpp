#include "librarygen/CoverArt.h"

#include "ImageEncoding.h"

namespace librarygen {

namespace {
std::uint32_t lighter(std::uint32_t rgb) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t c = (rgb >> shift) & 0xFF;
        out |= ((c + 255) / 2) << shift;
    }
    return out;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> coverArtJpeg(std::string_view title, std::uint32_t rgb, int pixels,
                                                      bool drawTitle) {
    if (pixels < 1) return std::nullopt;
    RgbImage image(pixels, pixels, rgb);
    image.fillRect(0, pixels * 3 / 4, pixels, pixels / 4, lighter(rgb));
    (void)title;
    (void)drawTitle;
    return encodeJpeg(image, 85);
}

}  // namespace librarygen
