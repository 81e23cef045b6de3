#include "app/MediaFileExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <optional>
#include <utility>

#include "DelvoEngine/UniqueFileNames.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/StoredPath.h"
#include "kit/ZipArchive.h"

namespace lumarc {

using foundation::NSString;

namespace {

constexpr std::string_view kRemoved = "/\\?%*|\"<>";
constexpr std::size_t kNameMax = 255;
// Room kept for a " (9999)" that makes a name unique.
constexpr std::size_t kNumberRoom = 7;
constexpr const char* kUntitled = "Untitled";
constexpr const char* kMediaFolder = "/private/var/mobile/Media";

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

// The length of the UTF-8 sequence at text[at]; 1 for a byte that starts none (kept as it is).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

std::optional<char32_t> decodeUtf8(std::string_view unit) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(unit[i])); };
    switch (unit.size()) {
        case 1: return b(0) < 0x80 ? std::optional<char32_t>(b(0)) : std::nullopt;
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        default: return std::nullopt;
    }
}

// Control characters (C0, DEL, C1), the line and paragraph separators and the format characters
// (Unicode category Cf: bidirectional overrides and isolates, zero-width characters, soft hyphen,
// tags): none belongs in a file name, and the bidirectional ones can make "3pm.exe" show as "exe.mp3".
bool isControlOrFormat(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
        {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E},
        {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF},
        {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    for (const auto& [low, high] : kRanges)
        if (c >= low && c <= high) return true;
    return false;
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

// Copies the regular file at the host path from into the open file out.
bool copyHostFile(const std::filesystem::path& from, int out, std::string* why) {
    int err = 0;
    const foundation::FileDescriptor in = foundation::DeviceFiles::openHostForReading(from.string(), &err);
    if (!in) {
        *why = std::strerror(err);
        return false;
    }
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                *why = std::strerror(errno);
                return false;
            }
            done += w;
        }
    }
}

}  // namespace

std::string sanitizeFileNameString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        const std::string_view unit = text.substr(at, length);
        at += length;
        if (length == 1 && kRemoved.find(unit.front()) != std::string_view::npos) continue;
        if (const auto code = decodeUtf8(unit); code && isControlOrFormat(*code)) continue;
        out += unit;
    }
    return out;
}

std::vector<MediaFileExportItem> mediaFileExportItems(const std::vector<std::shared_ptr<MediaLibraryDatabaseEntry>>& rows) {
    std::vector<MediaFileExportItem> items;
    delvo::UniqueFileNames taken;
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const auto& row = rows[position];
        const auto title = row ? row->title() : std::nullopt;
        const auto mediaPath = row ? row->mediaPath() : std::nullopt;
        if (!title || !mediaPath || mediaPath->empty()) {
            foundation::NSLog("Export: a row without %@ is left out", !title ? "title" : "media path");
            continue;
        }
        // The library's path must name a file inside the media folder.
        if (!foundation::resolveStoredPath(kMediaFolder, *mediaPath, "media path")) continue;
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
        std::string name = taken.claim(base, extension);
        items.push_back({*title, foundation::formatText("%@/%@", kMediaFolder, *mediaPath), std::move(name), position});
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
    // a copy across file systems, which the file manager does not offer. The song is read through
    // links inside the device root; the export folder is reached through none.
    const auto source = foundation::DeviceRoot::resolve(item.sourcePath);
    const auto sourceFile = source ? statHost(*source, true) : std::nullopt;
    if (!sourceFile) {
        foundation::NSLog("Export: no song file at %@ for \"%@\"", item.sourcePath, item.title);
        return std::nullopt;
    }
    int err = 0;
    const auto target = foundation::DeviceFolder::open(folder, false, &err);
    if (!target) {
        foundation::NSLog("Export: cannot put %@ at %@: %s", item.sourcePath, linkPath, std::strerror(err));
        return std::nullopt;
    }
    if (auto existing = target->status(item.fileName);
        existing && existing->st_dev == sourceFile->device && existing->st_ino == sourceFile->inode) {
        return linkPath;  // this song, from an earlier export
    }
    const int linkError = target->linkHostFile(source->string(), item.fileName);
    if (linkError == 0) return linkPath;
    if (linkError != EEXIST && linkError != EXDEV && linkError != EPERM && linkError != EMLINK) {
        foundation::NSLog("Export: cannot link %@ to %@: %s", item.sourcePath, linkPath, std::strerror(linkError));
        return std::nullopt;
    }
    // Beside the name first, then renamed over it: the name holds the old file or the new one.
    static thread_local std::mt19937 rng(std::random_device{}());
    std::string temp = "." + std::to_string(rng()) + ".partial";
    std::string why;
    bool placed = target->linkHostFile(source->string(), temp) == 0;
    if (!placed) {
        foundation::FileDescriptor out = target->createNewFile(".", 0644, &temp, &err);
        if (!out) {
            why = std::strerror(err);
        } else {
            placed = copyHostFile(*source, out.get(), &why);
            if (::close(out.release()) != 0 && placed) {
                why = std::strerror(errno);
                placed = false;
            }
            if (!placed) (void)target->remove(temp);
        }
    }
    if (placed) {
        if (const int e = target->rename(temp, item.fileName); e != 0) {
            why = std::strerror(e);
            (void)target->remove(temp);
            placed = false;
        }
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
