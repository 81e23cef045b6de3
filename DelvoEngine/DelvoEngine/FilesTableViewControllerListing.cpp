#include "DelvoEngine/FilesTableViewControllerListing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "DelvoEngine/ContentTableViewController.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSString.h"

namespace delvo {

using foundation::NSString;

namespace {

bool isLink(const foundation::NSFileManager& fileManager, const std::string& path) {
    auto attributes = fileManager.attributesOfItemAtPathError(path, nullptr);
    if (!attributes) return false;
    auto type = attributes->find(foundation::NSFileType);
    if (type == attributes->end()) return false;
    const std::string* text = type->second.asString();
    return text && *text == foundation::NSFileTypeSymbolicLink;
}

bool accepts(const std::vector<std::string>& accepted, const std::string& path) {
    const std::string ext = NSString::lowercaseString(NSString::pathExtension(path));
    return std::find(accepted.begin(), accepted.end(), ext) != accepted.end();
}

bool caseInsensitiveLess(const std::string& a, const std::string& b) {
    return NSString::caseInsensitiveCompare(a, b) == foundation::NSComparisonResult::Ascending;
}

// Whether one level below the folder holds a link, a folder or an accepted file. A folder that cannot
// be listed (a link to a file or to nothing) holds nothing.
bool holdsSomething(const foundation::NSFileManager& fileManager, const std::string& folder,
                    const std::vector<std::string>& accepted) {
    auto names = fileManager.contentsOfDirectoryAtPathError(folder, nullptr);
    if (!names) return false;
    for (const auto& sub : *names) {
        const std::string full = NSString::stringByAppendingPathComponent(folder, sub);
        bool isFolder = false;
        fileManager.fileExistsAtPathIsDirectory(full, &isFolder);
        if (isLink(fileManager, full) || isFolder) return true;
        if (accepts(accepted, sub)) return true;
    }
    return false;
}

}  // namespace

std::optional<FilesItemIdentity> filesItemIdentity(std::string_view devicePath) {
    auto host = foundation::DeviceRoot::resolve(devicePath, /*followLastLink=*/false);
    struct statx sx {};
    if (!host || ::statx(AT_FDCWD, host->c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    FilesItemIdentity identity{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, static_cast<mode_t>(sx.stx_mode & S_IFMT), {}};
    if ((sx.stx_mask & STATX_BTIME) != 0) identity.birth = std::make_pair(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    return identity;
}

FilesListing makeFilesListing(const foundation::NSFileManager& fileManager, const std::string& devicePath,
                              const std::vector<std::string>& accepted,
                              const std::function<bool(const std::string&)>& extraCheck) {
    FilesListing listing;
    auto names = fileManager.contentsOfDirectoryAtPathError(devicePath, nullptr);
    if (!names) return listing;

    for (const auto& name : *names) {
        const std::string named = NSString::stringByAppendingPathComponent(devicePath, name);
        std::string full = named;
        bool isFolder = false;
        fileManager.fileExistsAtPathIsDirectory(full, &isFolder);
        // A link is judged by the destination it stores, not resolved further, taken as a folder: a link
        // to a file (or a relative destination, which names no device path) then lists nothing.
        if (isLink(fileManager, full)) {
            full = fileManager.destinationOfSymbolicLinkAtPathError(full, nullptr).value_or("");
            isFolder = true;
        }
        const bool keep = isFolder ? holdsSomething(fileManager, full, accepted)
                                   : accepts(accepted, full) && (!extraCheck || extraCheck(full));
        if (!keep) continue;
        listing.files.push_back(name);
        if (auto identity = filesItemIdentity(named)) listing.identities.emplace(name, *identity);
    }

    std::stable_sort(listing.files.begin(), listing.files.end(), caseInsensitiveLess);
    for (const auto& name : listing.files)
        if (auto key = ContentTableViewController::sectionKeyForName(name)) ++listing.sections[*key];
    for (const auto& [key, count] : listing.sections) listing.sectionsSorted.push_back(key);
    std::stable_sort(listing.sectionsSorted.begin(), listing.sectionsSorted.end(), caseInsensitiveLess);
    return listing;
}

}  // namespace delvo
