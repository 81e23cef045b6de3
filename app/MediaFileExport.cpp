#include "app/MediaFileExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <set>

#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "kit/ZipArchive.h"

namespace lumarc {

using foundation::NSString;

namespace {

constexpr std::string_view kRemoved = "/\\?%*|\"<>";
constexpr std::size_t kNameMax = 255;
// Room kept for a " (9999)" that makes a name unique.
constexpr std::size_t kNumberRoom = 7;
constexpr const char* kUntitled = "Untitled";

// The longest prefix of text of at most limit bytes that does not cut a UTF-8 sequence.
std::string utf8Prefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::optional<std::string> mainBundleIdentifier() {
    auto bundle = foundation::NSBundle::mainBundle();
    return bundle ? bundle->bundleIdentifier() : std::nullopt;
}

struct HostFile {
    dev_t device = 0;
    ino_t inode = 0;
};
std::optional<HostFile> statHost(const std::filesystem::path& p, bool follow) {
    struct stat st {};
    if ((follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) return std::nullopt;
    if (follow && !S_ISREG(st.st_mode)) return std::nullopt;
    return HostFile{st.st_dev, st.st_ino};
}

bool copyHostFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string* why) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *why = std::strerror(errno);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        *why = std::strerror(errno);
        ::close(in);
        return false;
    }
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) *why = std::strerror(errno), ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) *why = std::strerror(errno), ok = false;
            else done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0 && ok) *why = std::strerror(errno), ok = false;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

}  // namespace

std::string sanitizeFileNameString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (kRemoved.find(c) == std::string_view::npos) out += c;
    }
    return out;
}

std::vector<MediaFileExportItem> mediaFileExportItems(const std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>>& rows) {
    std::vector<MediaFileExportItem> items;
    std::set<std::string> taken;
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const auto& row = rows[position];
        const auto title = row ? row->title() : std::nullopt;
        const auto mediaPath = row ? row->mediaPath() : std::nullopt;
        if (!title || !mediaPath || mediaPath->empty()) {
            foundation::NSLog("Export: a row without %@ is left out", !title ? "title" : "media path");
            continue;
        }
        std::string extension = NSString::pathExtension(*mediaPath);
        std::erase(extension, '\0');
        std::string base = sanitizeFileNameString(*title);
        std::erase(base, '\0');
        if (base.empty()) base = kUntitled;
        const std::size_t room = kNameMax - std::min(kNameMax, extension.size() + 1 + kNumberRoom);
        if (room == 0) {
            foundation::NSLog("Export: the file of \"%@\" has an extension too long for a file name", *title);
            continue;
        }
        base = utf8Prefix(base, room);
        if (base.empty()) base = kUntitled;
        // "%@.%@" of "." or ".." with no extension names a folder, not a file.
        if (extension.empty() && base == ".") base = kUntitled;
        std::string name = base + "." + extension;
        for (int n = 2; taken.count(name); ++n) name = base + " (" + std::to_string(n) + ")." + extension;
        taken.insert(name);
        items.push_back({*title, foundation::formatText("/private/var/mobile/Media/%@", *mediaPath), std::move(name), position});
    }
    return items;
}

std::string mediaFileExportLinkFolder() {
    return foundation::NSTemporaryDirectory() + foundation::formatText("%@/files/", mainBundleIdentifier());
}

std::string mediaFileExportArchiveFolder() {
    return foundation::NSTemporaryDirectory() + foundation::formatText("%@/zip/", mainBundleIdentifier());
}

std::string mediaFileExportArchivePath() {
    std::optional<std::string> displayName;
    if (auto bundle = foundation::NSBundle::mainBundle()) {
        if (auto v = bundle->objectForInfoDictionaryKey("CFBundleDisplayName")) displayName = v->stringValue();
    }
    return mediaFileExportArchiveFolder() + foundation::formatText("%@Files.zip", displayName);
}

bool createMediaFileExportFolder(const std::string& folder) {
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    (void)foundation::mkdir(NSString::stringByDeletingLastPathComponent(trimmed), 0755);
    (void)foundation::mkdir(trimmed, 0755);
    bool isFolder = false;
    return foundation::NSFileManager::defaultManager()->fileExistsAtPathIsDirectory(trimmed, &isFolder) && isFolder;
}

std::optional<std::string> linkMediaFileExportItem(const MediaFileExportItem& item, const std::string& folder) {
    const std::string linkPath = foundation::formatText("%@/%@", folder, item.fileName);
    // The file system's own operations: the link must replace a stale file atomically and fall back to
    // a copy across file systems, which the file manager does not offer. Both paths stay inside the
    // device root.
    const auto source = foundation::DeviceRoot::resolve(item.sourcePath);
    const auto target = foundation::DeviceRoot::resolve(linkPath, false);
    const auto sourceFile = source ? statHost(*source, true) : std::nullopt;
    if (!sourceFile || !target) {
        foundation::NSLog("Export: no song file at %@ for \"%@\"", item.sourcePath, item.title);
        return std::nullopt;
    }
    if (auto existing = statHost(*target, false);
        existing && existing->device == sourceFile->device && existing->inode == sourceFile->inode) {
        return linkPath;  // this song, from an earlier export
    }
    if (::link(source->c_str(), target->c_str()) == 0) return linkPath;
    const int linkError = errno;
    if (linkError != EEXIST && linkError != EXDEV && linkError != EPERM && linkError != EMLINK) {
        foundation::NSLog("Export: cannot link %@ to %@: %s", item.sourcePath, linkPath, std::strerror(linkError));
        return std::nullopt;
    }
    // Beside the name first, then renamed over it: the name holds the old file or the new one.
    static thread_local std::mt19937 rng(std::random_device{}());
    const std::filesystem::path temp = target->parent_path() / ("." + std::to_string(rng()) + ".partial");
    std::string why;
    bool placed = ::link(source->c_str(), temp.c_str()) == 0;
    if (!placed) placed = copyHostFile(*source, temp, &why);
    if (placed && ::rename(temp.c_str(), target->c_str()) != 0) {
        why = std::strerror(errno);
        ::unlink(temp.c_str());
        placed = false;
    }
    if (!placed) {
        foundation::NSLog("Export: cannot put %@ at %@: %@", item.sourcePath, linkPath, why);
        return std::nullopt;
    }
    return linkPath;
}

MediaFileArchiveResult writeMediaFileArchive(const std::vector<MediaFileExportItem>& items, const std::string& archivePath) {
    MediaFileArchiveResult result;
    kit::ZipArchive zip;
    result.created = zip.createZipFile(archivePath);
    if (!result.created) foundation::NSLog("Error creating zip archive");
    for (const auto& item : items) {
        if (!result.created || !zip.addFileToZip(item.sourcePath, item.fileName)) result.failedTitles.push_back(item.title);
    }
    result.closed = result.created && zip.closeZipFile();
    if (!result.closed) foundation::NSLog("Error closing zip archive");
    return result;
}

}  // namespace lumarc
