#pragma once
// ArtworkFileWriter: writes one new cover straight into the artwork store (8.4 on), row after row of a
// change: the row's original under MusicLibraryHelper::getArtworkPath() and a fitted copy in each of
// the 13 thumbnail folders beside it (Caches/<size>/), each file replaced atomically. Once a row's
// original is written, its copies in the other Caches folders are stale and are removed.
//
// The renditions are made at the first row that is written and kept for the rest. One writer per
// change; the caller's thread (the main thread) only.

#include <map>
#include <optional>
#include <string>

#include "app/ArtworkRenditions.h"
#include "app/MediaLibraryDatabaseEntry.h"
#include "foundation/DeviceFiles.h"
#include "graphics/GraphicsFwd.h"

namespace lumarc {

class ArtworkFileWriter {
public:
    explicit ArtworkFileWriter(graphics::UIImageRef image) : image_(std::move(image)) {}

    // Writes the row's original and its 13 copies; YES only when every write succeeded. A row without
    // an artwork path of its own (none, absolute, or with "", "." or ".." components) is not written.
    [[nodiscard]] bool writeFilesForRow(const MediaLibraryDatabaseEntry& row);

private:
    graphics::UIImageRef image_;
    std::optional<ArtworkRenditions> renditions_;
    // The store's folders (the originals' and each size's), opened at the first row that needs them and
    // kept for the change: a row's files are reached from them by the row's own subfolders alone.
    std::map<std::string, foundation::DeviceFolder> stores_;
};

}  // namespace lumarc
