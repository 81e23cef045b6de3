#pragma once
// CellArtworkCache: the list cells' artwork as the cells draw it. A cell lays its image out at the
// image's size in points, shrunk to the row's height when it is taller; the cache makes a bitmap of
// exactly that size at the screen's scale (a JPEG decoded reduced, then scaled once with high
// quality), so a cell keeps tens of kilobytes instead of the whole cover and a frame draws it without
// scaling. What the cell shows stays as it was (sizes within a pixel).
//
// Pictures are kept, most recently used first, while their source stays as it was: a file by its
// identity (device, inode, size, modification time), data by its bytes. Used on the main thread.

#include <sys/stat.h>

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/NSData.h"
#include "graphics/CGGeometry.h"
#include "graphics/GraphicsFwd.h"

namespace lumarc {

class CellArtworkCache {
public:
    // Files larger than this are not read for a cell (no cover comes near it).
    static constexpr std::size_t kMaxFileBytes = std::size_t{32} << 20;

    explicit CellArtworkCache(std::size_t capacity = 64) : capacity_(capacity) {}

    // The cell picture of the image file at devicePath (as imageWithContentsOfFile reads it); nil when
    // the file is missing, not a regular file, larger than kMaxFileBytes or no image. copies: smaller
    // copies of the same picture fitted into their size ("120x120"), smallest first, with their device
    // paths (the artwork store's thumbnails); the first that still covers the cell's pixels, has the
    // picture's shape and is not older than the file is read instead.
    using FittedCopies = std::vector<std::pair<std::string, std::string>>;
    graphics::UIImageRef imageForFile(const std::string& devicePath, graphics::CGFloat rowHeight,
                                      graphics::CGFloat screenScale, const FittedCopies& copies = {});
    // The cell picture of image data at scale 1 (as imageWithData decodes it); nil when no image.
    graphics::UIImageRef imageForData(const foundation::NSData& data, graphics::CGFloat rowHeight,
                                      graphics::CGFloat screenScale);

    // The size in points a cell of rowHeight lays out an image of size points at.
    static graphics::CGSize shownSize(graphics::CGSize points, graphics::CGFloat rowHeight);
    // A whole (or reduced) picture drawn into a bitmap of its shown size at screenScale.
    static graphics::UIImageRef cellPicture(const graphics::UIImageRef& image, graphics::CGFloat rowHeight,
                                            graphics::CGFloat screenScale);

    std::size_t count() const { return order_.size(); }

private:
    // Enough of an image file's start to hold its header (segments before a JPEG's frame included).
    static constexpr std::size_t kHeaderBytes = std::size_t{256} << 10;

    graphics::UIImageRef fromCopy(int originalFd, const struct stat& original, const FittedCopies& copies,
                                  graphics::CGFloat rowHeight, graphics::CGFloat screenScale);
    graphics::UIImageRef find(const std::string& key);
    void keep(const std::string& key, const graphics::UIImageRef& image);

    std::size_t capacity_;
    std::list<std::string> order_;  // most recently used first
    std::map<std::string, std::pair<graphics::UIImageRef, std::list<std::string>::iterator>> images_;
};

}  // namespace lumarc
