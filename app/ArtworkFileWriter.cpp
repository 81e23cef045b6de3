#include "app/ArtworkFileWriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/MusicLibraryHelper.h"
#include "dispatch/Dispatch.h"
#include "foundation/DeviceFiles.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/StoredPath.h"
#include "musiclibrary/ArtworkStore.h"

namespace lumarc {

using foundation::NSData;
using foundation::NSLog;
using foundation::NSString;

namespace {

// What "%@" shows for an optional text.
foundation::FormatArg textArg(const std::optional<std::string>& text) {
    return text ? foundation::FormatArg(*text) : foundation::FormatArg();
}

}  // namespace

bool ArtworkFileWriter::writeFilesForRow(const MediaLibraryDatabaseEntry& row) {
    const std::optional<std::string> artworkPath = row.artworkPath();
    if (!artworkPath || !foundation::isStoredRelativePath(*artworkPath)) {
        NSLog("no artwork file to write for %@ (artwork path %@)", row.description(), textArg(artworkPath));
        return false;
    }
    const std::vector<std::string>& sizes = MusicLibraryHelper::thumbnailSizes();
    if (!renditions_) renditions_.emplace(image_, sizes);
    const ArtworkRenditions& renditions = *renditions_;
    const std::string originals = MusicLibraryHelper::getArtworkPath();
    const std::string caches =
        NSString::stringByAppendingPathComponent(NSString::stringByDeletingLastPathComponent(originals), "Caches");

    // The row's files: the original, then the copies in size order. They are written side by side on a
    // global queue while this thread waits (the file system takes several at a time), and logged in
    // order once all are done; each is replaced atomically, so a file never shows half written.
    std::vector<std::pair<std::string, const std::optional<NSData>*>> files;
    files.emplace_back(NSString::stringWithFormat("%@/%@", originals, *artworkPath), &renditions.full());
    for (const auto& size : sizes) {
        files.emplace_back(NSString::stringByAppendingPathComponent(
                               NSString::stringByAppendingPathComponent(caches, size), *artworkPath),
                           &renditions.forSizeName(size));
    }
    // A link (or anything else) where one of the store's folders should be stops the row before any of
    // its files is written.
    for (const auto& file : files) {
        const auto split = foundation::DeviceFiles::splitLast(file.first);
        int err = 0;
        if (!split || !foundation::DeviceFolder::open(split->first, false, &err)) {
            NSLog("no artwork file written for %@: the folder of %@ cannot be reached (%s)", row.description(),
                  file.first, std::string(std::strerror(err)));
            return false;
        }
    }
    std::vector<char> written(files.size(), 0);
    const auto group = dispatch::dispatch_group_create();
    const auto queue = dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_HIGH, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        dispatch::dispatch_group_async(group, queue, [&files, &written, i] {
            const std::optional<NSData>& data = *files[i].second;
            written[i] = data && foundation::writeToFileAtomically(*data, files[i].first, true);
        });
    }
    dispatch::dispatch_group_wait(group, dispatch::DISPATCH_TIME_FOREVER);
    bool allWritten = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        allWritten = allWritten && written[i] != 0;
        if (i > 0) NSLog("currentDirectory is %@", files[i].first);
    }
    if (written[0] != 0) musiclibrary::removeArtworkCacheCopies(*artworkPath, sizes);
    return allWritten;
}

}  // namespace lumarc
