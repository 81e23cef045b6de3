#include "ArtworkFiles.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"
#include "musiclibrary/ArtworkStore.h"
#include "musiclibrary/LibraryLayout.h"

namespace musiclibrary::detail {

namespace fs = std::filesystem;

namespace {
std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    return "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
}

bool writeBytes(const fs::path& path, const foundation::NSData& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(::fileno(file)) == 0 && ok;
    return std::fclose(file) == 0 && ok;
}
}  // namespace

std::optional<fs::path> originalHostPath(const std::string& relativePath) {
    if (relativePath.empty()) return std::nullopt;
    return foundation::DeviceRoot::resolve(std::string(kOriginalsFolder) + "/" + relativePath);
}

FileReplacement::~FileReplacement() {
    // Neither confirmed nor undone: the transaction did not complete, so the old file comes back.
    undo();
    std::error_code ec;
    if (!temporary_.empty()) fs::remove(temporary_, ec);
}

bool FileReplacement::prepare(const fs::path& target, const foundation::NSData& bytes) {
    target_ = target;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    temporary_ = target.string() + ".writing" + uniqueSuffix();
    if (!writeBytes(temporary_, bytes)) {
        foundation::NSLog("MusicLibrary: cannot write %s", temporary_.string());
        fs::remove(temporary_, ec);
        temporary_.clear();
        return false;
    }
    return true;
}

bool FileReplacement::install() {
    std::error_code ec;
    hadOld_ = fs::exists(fs::symlink_status(target_, ec));
    if (hadOld_) {
        // A second name keeps the old file for undo() while it stays at its own name, so that the rename
        // below replaces it in one step: the name never goes missing, not even when the process dies.
        backup_ = target_.string() + ".previous" + uniqueSuffix();
        // A file system without hard links gets the old way: moved aside, then the new file moved in.
        fs::create_hard_link(target_, backup_, ec);
        movedAside_ = static_cast<bool>(ec);
        if (movedAside_) fs::rename(target_, backup_, ec);
        if (ec) {
            foundation::NSLog("MusicLibrary: cannot set %s aside: %s", target_.string(), ec.message());
            backup_.clear();
            return false;
        }
    }
    fs::rename(temporary_, target_, ec);
    if (ec) {
        foundation::NSLog("MusicLibrary: cannot move the new artwork to %s: %s", target_.string(), ec.message());
        if (hadOld_) {
            if (movedAside_) {
                fs::rename(backup_, target_, ec);
            } else {
                fs::remove(backup_, ec);  // the old file is still in place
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
    if (!installed_) return;
    std::error_code ec;
    if (hadOld_)
        fs::rename(backup_, target_, ec);
    else
        fs::remove(target_, ec);
    backup_.clear();
    installed_ = false;
}

void FileReplacement::finish() {
    std::error_code ec;
    if (!backup_.empty()) fs::remove(backup_, ec);
    backup_.clear();
    installed_ = false;
}

void removeArtworkFiles(const std::string& relativePath) {
    if (relativePath.empty()) return;
    std::error_code ec;
    if (auto original = foundation::DeviceRoot::resolve(std::string(kOriginalsFolder) + "/" + relativePath, false))
        fs::remove(*original, ec);
    removeArtworkCacheCopies(relativePath);
}

}  // namespace musiclibrary::detail

namespace musiclibrary {

namespace fs = std::filesystem;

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
    auto caches = foundation::DeviceRoot::resolve(kCachesFolder);
    std::error_code ec;
    if (!caches || !fs::is_directory(*caches, ec)) return;
    for (const auto& entry : fs::directory_iterator(*caches, ec)) {
        if (!entry.is_directory(ec)) continue;
        const std::string size = entry.path().filename().string();
        if (!isSizeFolderName(size)) continue;
        if (std::find(keep.begin(), keep.end(), size) != keep.end()) continue;
        const std::string device = std::string(kCachesFolder) + "/" + size + "/" + std::string(relativePath);
        if (auto copy = foundation::DeviceRoot::resolve(device, false)) fs::remove(*copy, ec);
    }
}

}  // namespace musiclibrary
