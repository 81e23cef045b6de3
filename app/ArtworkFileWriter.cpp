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

    // The row's files: the original, then the copies in size order, each in its store folder (kept
    // open for the whole change) below the row's own subfolders. A link (or anything else) where one of
    // these folders should be stops the row before any of its files is written.
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= artworkPath->size();) {
        const std::size_t slash = std::min(artworkPath->find('/', at), artworkPath->size());
        parts.push_back(std::string_view(*artworkPath).substr(at, slash - at));
        at = slash + 1;
    }
    const std::string_view name = parts.back();
    parts.pop_back();
    struct File {
        std::string path;
        const std::optional<NSData>* data;
        std::optional<foundation::DeviceFolder> own;  // the row's subfolder, when it has one
        const foundation::DeviceFolder* folder = nullptr;
    };
    std::vector<File> files;
    files.push_back({NSString::stringWithFormat("%@/%@", originals, *artworkPath), &renditions.full(), {}, nullptr});
    std::vector<std::string> stores{originals};
    for (const auto& size : sizes) {
        stores.push_back(NSString::stringByAppendingPathComponent(caches, size));
        files.push_back({NSString::stringByAppendingPathComponent(stores.back(), *artworkPath),
                         &renditions.forSizeName(size), {}, nullptr});
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        int err = 0;
        auto store = stores_.find(stores[i]);
        if (store == stores_.end()) {
            if (auto opened = foundation::DeviceFolder::open(stores[i], false, &err))
                store = stores_.emplace(stores[i], std::move(*opened)).first;
        }
        const foundation::DeviceFolder* folder = store == stores_.end() ? nullptr : &store->second;
        for (const std::string_view part : parts) {
            if (!folder) break;
            files[i].own = folder->subfolder(part, false, &err);
            folder = files[i].own ? &*files[i].own : nullptr;
        }
        if (!folder) {
            NSLog("no artwork file written for %@: the folder of %@ cannot be reached (%s)", row.description(),
                  files[i].path, std::string(std::strerror(err)));
            return false;
        }
        files[i].folder = folder;
    }

    // The files are written side by side on a global queue while this thread waits (the file system
    // flushes several at a time), and logged in order once all are done; each is replaced atomically,
    // so a file never shows half written.
    std::vector<char> written(files.size(), 0);
    const auto group = dispatch::dispatch_group_create();
    const auto queue = dispatch::dispatch_get_global_queue(dispatch::DISPATCH_QUEUE_PRIORITY_HIGH, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        dispatch::dispatch_group_async(group, queue, [&files, &written, i, name] {
            const std::optional<NSData>& data = *files[i].data;
            written[i] = data && files[i].folder->replaceFile(name, *data, 0644) == 0;
        });
    }
    dispatch::dispatch_group_wait(group, dispatch::DISPATCH_TIME_FOREVER);
    bool allWritten = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        allWritten = allWritten && written[i] != 0;
        if (i > 0) NSLog("currentDirectory is %@", files[i].path);
    }
    if (written[0] != 0) musiclibrary::removeArtworkCacheCopies(*artworkPath, sizes);
    return allWritten;
}

}  // namespace lumarc
