#include "foundation/NSFileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileIO.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;
using fileio::Action;
using fileio::report;

// Seconds between 1970-01-01 and NSDate's reference date, 2001-01-01 (both UTC).
constexpr double kReferenceDateOffset = 978307200.0;

std::optional<fs::path> follow(std::string_view path) { return DeviceRoot::resolve(path, true); }
std::optional<fs::path> noFollow(std::string_view path) { return DeviceRoot::resolve(path, false); }

// lstat on a resolved path: any link on the way has already been followed inside the root, so
// nothing is followed at the host level.
bool lstatOf(const fs::path& host, struct stat& st) { return ::lstat(host.c_str(), &st) == 0; }

bool isRoot(const fs::path& host) { return host == DeviceRoot::current(); }

const char* fileTypeOf(mode_t mode) {
    return S_ISDIR(mode) ? NSFileTypeDirectory : S_ISREG(mode) ? NSFileTypeRegular : S_ISLNK(mode) ? NSFileTypeSymbolicLink : NSFileTypeUnknown;
}

unsigned permissionsFrom(const PlistValue::Dictionary* attributes, unsigned fallback) {
    if (!attributes) return fallback;
    auto it = attributes->find(NSFilePosixPermissions);
    if (it == attributes->end() || !it->second.isNumber()) return fallback;
    return static_cast<unsigned>(it->second.integerValue()) & 07777;
}

}  // namespace

// ---- NSDirectoryEnumerator

NSDirectoryEnumerator::NSDirectoryEnumerator(std::string hostRoot) : hostRoot_(std::move(hostRoot)) {
    enter(hostRoot_, "");
}

void NSDirectoryEnumerator::enter(const std::string& hostFolder, std::string prefix) {
    const int fd = ::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    Level level{std::move(prefix), {}, 0, std::shared_ptr<void>(dir, [](void* d) { ::closedir(static_cast<DIR*>(d)); })};
    if (refill(level)) stack_.push_back(std::move(level));
}

bool NSDirectoryEnumerator::refill(Level& level) {
    if (!level.folder) return false;
    // Read on from the same open folder: a folder swapped for a link meanwhile is never followed.
    auto batch = fileio::readNameBatch(level.folder.get(), kNamesPerBatch);
    level.names = std::move(batch.names);
    level.next = 0;
    if (!batch.more) level.folder.reset();
    return !level.names.empty();
}

void NSDirectoryEnumerator::enterPending() {
    if (!pendingFolder_) return;
    const std::string rel = *pendingFolder_;
    pendingFolder_.reset();
    enter((fs::path(hostRoot_) / rel).string(), rel + "/");
}

std::optional<std::string> NSDirectoryEnumerator::nextObject() {
    enterPending();
    while (!stack_.empty()) {
        Level& top = stack_.back();
        if (top.next >= top.names.size() && !refill(top)) {
            stack_.pop_back();
            continue;
        }
        std::string rel = top.prefix + top.names[top.next++];
        struct stat st {};
        // Only a real folder is entered; a link to one is reported but never followed.
        lastType_ = lstatOf(fs::path(hostRoot_) / rel, st) ? fileTypeOf(st.st_mode) : nullptr;
        if (lastType_ && S_ISDIR(st.st_mode)) pendingFolder_ = rel;
        return rel;
    }
    lastType_ = nullptr;
    return std::nullopt;
}

PlistValue::Dictionary NSDirectoryEnumerator::fileAttributes() const {
    if (!lastType_) return {};
    return PlistValue::Dictionary{{NSFileType, lastType_}};
}

void NSDirectoryEnumerator::skipDescendants() { pendingFolder_.reset(); }

// ---- NSFileManager

std::shared_ptr<NSFileManager> NSFileManager::defaultManager() {
    static const auto shared = std::make_shared<NSFileManager>();
    return shared;
}

bool NSFileManager::fileExistsAtPath(std::string_view path) const {
    return fileExistsAtPathIsDirectory(path, nullptr);
}

bool NSFileManager::fileExistsAtPathIsDirectory(std::string_view path, bool* isDirectory) const {
    if (isDirectory) *isDirectory = false;
    auto host = follow(path);
    struct stat st {};
    if (!host || !lstatOf(*host, st)) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool NSFileManager::isReadableFileAtPath(std::string_view path) const {
    auto host = follow(path);
    return host && ::access(host->c_str(), R_OK) == 0;
}

bool NSFileManager::isWritableFileAtPath(std::string_view path) const {
    auto host = follow(path);
    return host && ::access(host->c_str(), W_OK) == 0;
}

bool NSFileManager::createDirectoryAtPathWithIntermediateDirectoriesAttributesError(
    std::string_view path, bool createIntermediates, const PlistValue::Dictionary* attributes,
    std::optional<NSError>* error) const {
    auto split = DeviceFiles::splitLast(path);
    if (!split) {
        report(error, Action::Write, path.empty() || path.front() != '/' ? ENOENT : EEXIST, path);
        return false;
    }
    const unsigned mode = permissionsFrom(attributes, 0755);
    int err = 0;
    auto parent = DeviceFolder::open(split->first, createIntermediates, &err,
                                     attributes ? std::optional<unsigned>(mode) : std::nullopt);
    if (!parent) {
        report(error, Action::Write, err, path);
        return false;
    }
    if (auto st = parent->status(split->second)) {
        if (S_ISDIR(st->st_mode) && createIntermediates) return true;
        report(error, Action::Write, EEXIST, path);
        return false;
    }
    // mkdir's mode passes through the umask; explicit attributes are applied as given.
    if (int e = parent->makeFolder(split->second, mode, attributes != nullptr);
        e != 0 && !(e == EEXIST && createIntermediates)) {
        report(error, Action::Write, e, path);
        return false;
    }
    return true;
}

bool NSFileManager::createFileAtPathContentsAttributes(std::string_view path, const NSData* contents,
                                                       const PlistValue::Dictionary* attributes) const {
    static const NSData empty;
    return DeviceFiles::replaceFile(path, contents ? *contents : empty, permissionsFrom(attributes, 0644)) == 0;
}

std::optional<NSData> NSFileManager::contentsAtPath(std::string_view path) const {
    return dataWithContentsOfFile(path);
}

bool NSFileManager::removeItemAtPathError(std::string_view path, std::optional<NSError>* error) const {
    auto host = noFollow(path);
    struct stat st {};
    if (!host || !lstatOf(*host, st)) {
        report(error, Action::Remove, ENOENT, path);
        return false;
    }
    if (isRoot(*host)) {
        report(error, Action::Remove, EPERM, path);
        return false;
    }
    // Removes links themselves, never what they point to, and goes through no link on the way.
    if (int e = DeviceFiles::removeItem(path)) {
        report(error, Action::Remove, e, path);
        return false;
    }
    return true;
}

bool NSFileManager::linkItemAtPathToPathError(std::string_view srcPath, std::string_view dstPath,
                                              std::optional<NSError>* error) const {
    auto src = follow(srcPath);
    struct stat st {};
    if (!src || !lstatOf(*src, st)) {
        report(error, Action::Read, ENOENT, srcPath);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        report(error, Action::Write, EISDIR, srcPath);
        return false;
    }
    auto dst = noFollow(dstPath);
    if (!dst) {
        report(error, Action::Write, ENOENT, dstPath);
        return false;
    }
    if (::link(src->c_str(), dst->c_str()) != 0) {
        report(error, Action::Write, errno, dstPath);
        return false;
    }
    return true;
}

bool NSFileManager::copyItemAtPathToPathError(std::string_view srcPath, std::string_view dstPath,
                                              std::optional<NSError>* error) const {
    auto src = noFollow(srcPath);
    struct stat st {};
    if (!src || !lstatOf(*src, st)) {
        report(error, Action::Read, ENOENT, srcPath);
        return false;
    }
    auto dst = noFollow(dstPath);
    struct stat dstSt {};
    if (!dst) {
        report(error, Action::Write, ENOENT, dstPath);
        return false;
    }
    if (lstatOf(*dst, dstSt)) {
        report(error, Action::Write, EEXIST, dstPath);
        return false;
    }
    std::error_code ec;
    if (S_ISDIR(st.st_mode)) {
        if (dst->lexically_relative(*src).native().rfind("..", 0) != 0) {  // into itself
            report(error, Action::Write, EINVAL, dstPath);
            return false;
        }
        fs::copy(*src, *dst, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    } else if (S_ISLNK(st.st_mode)) {
        fs::copy_symlink(*src, *dst, ec);
    } else {
        fs::copy_file(*src, *dst, ec);
    }
    if (ec) {
        report(error, Action::Write, ec.value(), dstPath);
        return false;
    }
    return true;
}

bool NSFileManager::moveItemAtPathToPathError(std::string_view srcPath, std::string_view dstPath,
                                              std::optional<NSError>* error) const {
    auto src = noFollow(srcPath);
    struct stat st {};
    if (!src || !lstatOf(*src, st)) {
        report(error, Action::Remove, ENOENT, srcPath);
        return false;
    }
    if (isRoot(*src)) {
        report(error, Action::Remove, EPERM, srcPath);
        return false;
    }
    auto dst = noFollow(dstPath);
    struct stat dstSt {};
    if (!dst) {
        report(error, Action::Write, ENOENT, dstPath);
        return false;
    }
    if (lstatOf(*dst, dstSt)) {
        report(error, Action::Write, EEXIST, dstPath);
        return false;
    }
    const int moved = DeviceFiles::rename(srcPath, dstPath);
    if (moved == 0) return true;
    if (moved != EXDEV) {
        report(error, Action::Write, moved, dstPath);
        return false;
    }
    // Another host file system: copy, then remove the original.
    if (!copyItemAtPathToPathError(srcPath, dstPath, error)) return false;
    return removeItemAtPathError(srcPath, error);
}

std::optional<std::vector<std::string>> NSFileManager::contentsOfDirectoryAtPathError(
    std::string_view path, std::optional<NSError>* error) const {
    auto host = follow(path);
    if (!host) {
        report(error, Action::Read, ENOENT, path);
        return std::nullopt;
    }
    auto names = fileio::listFolder(*host);
    if (!names) report(error, Action::Read, errno, path);
    return names;
}

std::shared_ptr<NSDirectoryEnumerator> NSFileManager::enumeratorAtPath(std::string_view path) const {
    auto host = follow(path);
    struct stat st {};
    if (!host || !lstatOf(*host, st) || !S_ISDIR(st.st_mode)) return nullptr;
    return std::shared_ptr<NSDirectoryEnumerator>(new NSDirectoryEnumerator(host->string()));
}

std::optional<std::string> NSFileManager::destinationOfSymbolicLinkAtPathError(
    std::string_view path, std::optional<NSError>* error) const {
    auto host = noFollow(path);
    struct stat st {};
    if (!host || !lstatOf(*host, st)) {
        report(error, Action::Read, ENOENT, path);
        return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) {
        report(error, Action::Read, EINVAL, path);
        return std::nullopt;
    }
    std::error_code ec;
    auto target = fs::read_symlink(*host, ec);
    if (ec) {
        report(error, Action::Read, ec.value(), path);
        return std::nullopt;
    }
    return target.string();
}

std::optional<PlistValue::Dictionary> NSFileManager::attributesOfItemAtPathError(
    std::string_view path, std::optional<NSError>* error) const {
    auto host = noFollow(path);
    struct stat st {};
    if (!host || !lstatOf(*host, st)) {
        report(error, Action::Read, ENOENT, path);
        return std::nullopt;
    }
    const char* type = fileTypeOf(st.st_mode);
    const double mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
    return PlistValue::Dictionary{
        {NSFileType, type},
        {NSFileSize, static_cast<long long>(st.st_size)},
        {NSFileModificationDate, PlistValue::Date{mtime - kReferenceDateOffset}},
        {NSFilePosixPermissions, static_cast<long long>(st.st_mode & 07777)},
        {NSFileReferenceCount, static_cast<long long>(st.st_nlink)},
    };
}

// ---- Folders of the user "mobile"

std::string NSTemporaryDirectory() { return "/private/var/mobile/tmp/"; }

std::string NSHomeDirectory() { return "/var/mobile"; }

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask, bool expandTilde) {
    const char* sub = "";
    switch (directory) {
        case NSSearchPathDirectory::NSLibraryDirectory: sub = "/Library"; break;
        case NSSearchPathDirectory::NSCachesDirectory: sub = "/Library/Caches"; break;
        case NSSearchPathDirectory::NSDocumentDirectory: sub = "/Documents"; break;
        case NSSearchPathDirectory::NSDesktopDirectory: sub = "/Desktop"; break;
        case NSSearchPathDirectory::NSMusicDirectory: sub = "/Music"; break;
    }
    return {(expandTilde ? NSHomeDirectory() : std::string("~")) + sub};
}

int mkdir(std::string_view devicePath, unsigned mode) {
    auto host = noFollow(devicePath);
    if (!host) {
        errno = ENOENT;
        return -1;
    }
    return ::mkdir(host->c_str(), static_cast<mode_t>(mode));
}

}  // namespace foundation
