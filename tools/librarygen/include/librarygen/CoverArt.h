#pragma once
// Generated cover images: a square in one colour with the title drawn in, JPEG-encoded.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace librarygen {

// A pixels x pixels JPEG of the colour (0xRRGGBB) with a lighter band along the bottom and, when
// drawTitle, the title drawn on it. None when encoding fails or pixels < 1.
std::optional<std::vector<std::uint8_t>> coverArtJpeg(std::string_view title, std::uint32_t rgb, int pixels,
                                                      bool drawTitle);

}  // namespace librarygen
