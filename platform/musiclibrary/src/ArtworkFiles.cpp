#include "ArtworkFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "foundation/DeviceFiles.h"
#include "foundation/NSLog.h"
#include "foundation/StoredPath.h"
#include "musiclibrary/ArtworkStore.h"
#include "musiclibrary/LibraryLayout.h"

namespace musiclibrary::detail {

using foundation::DeviceFiles;
using foundation::DeviceFolder;

std::optional<std::string> originalDevicePath(const std::string& relativePath) {
    return foundation::storedPathInFolder(kOriginalsFolder, relativePath, "artwork path");
}

FileReplacement::~FileReplacement() {
    // Neither confirmed nor undone: the transaction did not complete, so the old file comes back.
    undo();
    if (folder_ && !temporary_.empty()) (void)folder_->remove(temporary_);
}

bool FileReplacement::prepare(const std::string& targetDevicePath, const foundation::NSData& bytes) {
    auto split = DeviceFiles::splitLast(targetDevicePath);
    int err = 0;
    if (split) folder_ = DeviceFolder::open(split->first, true, &err);
    if (!split || !folder_) {
        foundation::NSLog("MusicLibrary: cannot reach the folder of %s: %s", targetDevicePath, std::strerror(err));
        folder_.reset();
        return false;
    }
    name_ = split->second;
    if (int e = folder_->writeNewFile(name_ + ".writing.", bytes, 0644, &temporary_); e != 0) {
        foundation::NSLog("MusicLibrary: cannot write beside %s: %s", targetDevicePath, std::strerror(e));
        temporary_.clear();
        return false;
    }
    return true;
}

bool FileReplacement::install() {
    if (!folder_ || temporary_.empty()) return false;
    auto old = folder_->status(name_);
    hadOld_ = old.has_value();
    if (old && S_ISDIR(old->st_mode)) {
        foundation::NSLog("MusicLibrary: a folder stands at %s/%s", folder_->devicePath(), name_);
        return false;
    }
    if (hadOld_) {
        // A second name keeps the old file for undo() while it stays at its own name, so that the rename
        // below replaces it in one step: the name never goes missing, not even when the process dies.
        // The link is of the name itself: a link standing there is kept as it is, never followed.
        backup_ = name_ + ".previous." + std::to_string(::getpid()) + "." + std::to_string(++backups_);
        int e = folder_->link(name_, backup_);
        // A file system without hard links gets the old way: moved aside, then the new file moved in.
        movedAside_ = e != 0;
        if (movedAside_) e = folder_->rename(name_, backup_);
        if (e != 0) {
            foundation::NSLog("MusicLibrary: cannot set %s aside: %s", name_, std::strerror(e));
            backup_.clear();
            return false;
        }
    }
    if (int e = folder_->rename(temporary_, name_); e != 0) {
        foundation::NSLog("MusicLibrary: cannot move the new artwork to %s: %s", name_, std::strerror(e));
        if (hadOld_) {
            if (movedAside_) {
                (void)folder_->rename(backup_, name_);
            } else {
                (void)folder_->remove(backup_);  // the old file is still in place
            }
        }
        backup_.clear();
        return false;
    }
    temporary_.clear();
    installed_ = true;
    return true;
}

void FileReplacement::undo() {
    if (!installed_ || !folder_) return;
    if (hadOld_)
        (void)folder_->rename(backup_, name_);
    else
        (void)folder_->remove(name_);
    backup_.clear();
    installed_ = false;
}

void FileReplacement::finish() {
    if (folder_ && !backup_.empty()) (void)folder_->remove(backup_);
    backup_.clear();
    installed_ = false;
}

void removeArtworkFiles(const std::string& relativePath) {
    const auto original = originalDevicePath(relativePath);
    if (!original) return;
    // The name itself goes (a link included, never its target); a folder standing there stays.
    (void)DeviceFiles::removeFile(*original);
    removeArtworkCacheCopies(relativePath);
}

}  // namespace musiclibrary::detail

namespace musiclibrary {

using foundation::DeviceFiles;
using foundation::DeviceFolder;

namespace {
// A size folder's name, "<W>x<H>" in decimal digits; other folders under Caches are not copies.
bool isSizeFolderName(std::string_view name) {
    const std::size_t x = name.find('x');
    if (x == 0 || x == std::string_view::npos || x + 1 == name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != x && (name[i] < '0' || name[i] > '9')) return false;
    return true;
}
}  // namespace

void removeArtworkCacheCopies(std::string_view relativePath, const std::vector<std::string>& keep) {
    if (relativePath.empty()) return;
    if (!foundation::isStoredRelativePath(relativePath)) {
        (void)foundation::storedPathInFolder(kCachesFolder, relativePath, "artwork path");  // logs the refusal
        return;
    }
    // The size folders are listed and entered without following links: a link where a size folder
    // should be is passed over, so nothing outside the store's own folders is removed.
    auto caches = DeviceFolder::open(kCachesFolder, false);
    if (!caches) return;
    auto names = caches->list();
    if (!names) return;
    for (const std::string& size : *names) {
        if (!isSizeFolderName(size)) continue;
        if (std::find(keep.begin(), keep.end(), size) != keep.end()) continue;
        auto st = caches->status(size);
        if (!st || !S_ISDIR(st->st_mode)) continue;
        (void)DeviceFiles::removeFile(std::string(kCachesFolder) + "/" + size + "/" + std::string(relativePath));
    }
}

}  // namespace musiclibrary
