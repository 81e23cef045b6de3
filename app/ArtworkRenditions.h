#pragma once
// ArtworkRenditions: the JPEG files of one new cover for the artwork store (8.4 on): the full-size
// image and a copy fitted into each thumbnail size, each encoded once (sizes of the same pixel size
// share one encoding) and kept for every row of a change.
//
// All are made in the constructor, side by side on a global queue while the caller waits: the pixels
// are the same for every row, and the rows' files follow one another on the caller's thread. After
// construction the object is read-only and may be read from any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/NSData.h"
#include "graphics/GraphicsFwd.h"

namespace lumarc {

// "320x320" -> 320, 320; none for anything else (no size, or a side outside 1 ... CGImage::kMaxSide).
std::optional<std::pair<int, int>> parseSizeName(std::string_view name);

class ArtworkRenditions {
public:
    // sizeNames: the thumbnail folder names ("96x96", ...); a name that is no size gets no file (logged).
    ArtworkRenditions(graphics::UIImageRef image, const std::vector<std::string>& sizeNames);

    // The full-size file; none when the image could not be encoded.
    const std::optional<foundation::NSData>& full() const { return byPixels_.at({0, 0}); }
    // The copy for a size name; none when the name is no size or the image could not be encoded.
    const std::optional<foundation::NSData>& forSizeName(const std::string& name) const;

private:
    std::optional<foundation::NSData> encode(std::pair<int, int> pixels) const;
    // Whether the image's bitmap is the picture as shown (upright, one pixel per point).
    bool upright() const;

    graphics::UIImageRef image_;
    // The picture, then halved copies of it, largest first (the copies' sources when upright()).
    std::vector<graphics::UIImageRef> levels_;
    std::map<std::string, std::pair<int, int>> pixelsOfSize_;
    std::map<std::pair<int, int>, std::optional<foundation::NSData>> byPixels_;
};

}  // namespace lumarc
