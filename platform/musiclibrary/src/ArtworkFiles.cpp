#include "ArtworkFiles.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"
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
        // A second name for the old file, not a move: the rename below then replaces it in one step,
        // so a process killed in between still leaves the old file in its place.
        backup_ = target_.string() + ".previous" + uniqueSuffix();
        fs::create_hard_link(target_, backup_, ec);
        if (ec) {
            foundation::NSLog("MusicLibrary: cannot set %s aside: %s", target_.string(), ec.message());
            backup_.clear();
            return false;
        }
    }
    fs::rename(temporary_, target_, ec);
    if (ec) {
        foundation::NSLog("MusicLibrary: cannot move the new artwork to %s: %s", target_.string(), ec.message());
        if (hadOld_) fs::remove(backup_, ec);  // the old file is still in place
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

void removeCacheCopies(const std::string& relativePath) {
    if (relativePath.empty()) return;
    auto caches = foundation::DeviceRoot::resolve(kCachesFolder);
    std::error_code ec;
    if (!caches || !fs::is_directory(*caches, ec)) return;
    for (const auto& entry : fs::directory_iterator(*caches, ec)) {
        if (!entry.is_directory(ec)) continue;
        const std::string device = std::string(kCachesFolder) + "/" + entry.path().filename().string() + "/" + relativePath;
        if (auto copy = foundation::DeviceRoot::resolve(device, false)) fs::remove(*copy, ec);
    }
}

void removeArtworkFiles(const std::string& relativePath) {
    if (relativePath.empty()) return;
    std::error_code ec;
    if (auto original = foundation::DeviceRoot::resolve(std::string(kOriginalsFolder) + "/" + relativePath, false))
        fs::remove(*original, ec);
    removeCacheCopies(relativePath);
}

}  // namespace musiclibrary::detail
