#include "librarygen/LibraryGenerator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "FileWriting.h"
#include "LibraryContent.h"
#include "foundation/PropertyList.h"
#include "foundation/Runtime.h"
#include "librarygen/CoverArt.h"
#include "librarygen/MediaFiles.h"
#include "musiclibrary/LibraryLayout.h"

namespace librarygen {

namespace fs = std::filesystem;

// ---- model look-ups ---------------------------------------------------------------------------------

const GeneratedSong* GeneratedLibrary::song(std::int64_t pid) const {
    for (const auto& s : songs)
        if (s.pid == pid) return &s;
    return nullptr;
}
const GeneratedAlbum* GeneratedLibrary::album(std::int64_t pid) const {
    for (const auto& a : albums)
        if (a.pid == pid) return &a;
    return nullptr;
}
const GeneratedArtist* GeneratedLibrary::albumArtist(std::int64_t pid) const {
    for (const auto& a : albumArtists)
        if (a.pid == pid) return &a;
    return nullptr;
}
const GeneratedArtist* GeneratedLibrary::itemArtist(std::int64_t pid) const {
    for (const auto& a : itemArtists)
        if (a.pid == pid) return &a;
    return nullptr;
}
const GeneratedGenre* GeneratedLibrary::genre(std::int64_t id) const {
    for (const auto& g : genres)
        if (g.id == id) return &g;
    return nullptr;
}
std::vector<const GeneratedArtwork*> GeneratedLibrary::artworksOfToken(const std::string& token) const {
    std::vector<const GeneratedArtwork*> out;
    for (const auto& a : artworks)
        if (a.token == token) out.push_back(&a);
    return out;
}

// ---- options ----------------------------------------------------------------------------------------

std::vector<std::string> defaultCacheSizes(const SystemVersion& version) {
    const auto era = version.era();
    if (era == musiclibrary::LibraryEra::EightZero) return {"600x600"};
    if (era != musiclibrary::LibraryEra::EightFour && era != musiclibrary::LibraryEra::Nine) return {};
    return {"600x600", "96x96",   "100x100", "120x120", "144x144", "256x256", "260x260",
            "270x270", "296x296", "320x320", "354x354", "371x371", "480x480", "531x531"};
}

LibraryOptions demoLibraryOptions(const SystemVersion& version) {
    LibraryOptions o;
    o.version = version;
    o.seed = 2024;
    o.songCount = 300;
    o.albumCount = 40;
    o.cloudPreference = true;
    return o;
}

LibraryOptions fixtureLibraryOptions(const SystemVersion& version, std::uint64_t seed) {
    LibraryOptions o;
    o.version = version;
    o.seed = seed;
    o.songCount = 40;
    o.albumCount = 10;
    o.coverPixels = 8;
    o.coverText = false;
    o.mp3Frames = 1;
    o.cacheSizes = std::vector<std::string>{"600x600", "96x96"};
    o.threads = 1;
    return o;
}

// ---- device paths -----------------------------------------------------------------------------------

fs::path hostPathInRoot(const fs::path& deviceRoot, const std::string& devicePath) {
    std::string path = devicePath;
    auto replacePrefix = [&](const std::string& from, const std::string& to) {
        if (path == from || path.rfind(from + "/", 0) == 0) {
            path = to + path.substr(from.size());
            return true;
        }
        return false;
    };
    // The phone's links: /User -> /var/mobile, /var -> /private/var.
    replacePrefix("/User", "/var/mobile");
    replacePrefix("/var", "/private/var");
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    return deviceRoot / path;
}

bool writeCloudPreference(const fs::path& deviceRoot, std::optional<bool> enabled) {
    const fs::path file = hostPathInRoot(deviceRoot, "/User/Library/Preferences/com.apple.mobileipod.plist");
    std::error_code ec;
    if (!enabled) {
        fs::remove(file, ec);
        return !ec;
    }
    fs::create_directories(file.parent_path(), ec);
    foundation::PlistValue::Dictionary dict;
    dict["MusicShowCloudMediaEnabledSetting"] = foundation::PlistValue(*enabled);
    return foundation::writePropertyListAtHostPath(foundation::PlistValue(std::move(dict)), file,
                                                   foundation::PlistFormat::Binary);
}

bool installMusicLibraryFramework(const fs::path& deviceRoot) {
    const fs::path file = hostPathInRoot(deviceRoot, std::string(musiclibrary::kFrameworkPath));
    // A marker library: its classes are compiled in; the file makes them available and dlopen-able.
    const std::string content = foundation::Runtime::staticLibraryMarker() + "\nMusicLibrary\n";
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return writeHostFile(file, std::vector<std::uint8_t>(content.begin(), content.end()));
}

// ---- generation -------------------------------------------------------------------------------------

namespace {

// Runs fn(i) for i in [0, n) on up to `threads` threads; false when any call failed.
template <class Fn>
bool parallelFor(std::size_t n, unsigned threads, Fn fn) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    auto worker = [&]() {
        for (std::size_t i; (i = next.fetch_add(1)) < n;)
            if (!fn(i)) ok = false;
    };
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(threads, n));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < count; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    return ok;
}

unsigned threadCount(const LibraryOptions& o) {
    if (o.threads) return o.threads;
    const unsigned hw = std::thread::hardware_concurrency();
    return hw ? hw : 4;
}

int pixelsOfSize(const std::string& size, int fallback) {
    int w = 0, h = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &w, &h) == 2 && w > 0) return w;
    return fallback;
}

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::optional<GeneratedLibrary> generateLibrary(const fs::path& deviceRoot, const LibraryOptions& options,
                                                std::string* error) {
    if (options.songCount < 0 || options.albumCount < 0 || options.coverPixels < 1 || options.mp3Frames < 1) {
        setError(error, "invalid library options");
        return std::nullopt;
    }
    std::error_code ec;
    fs::create_directories(deviceRoot, ec);
    if (!ensureStandardLinks(deviceRoot)) {
        setError(error, "cannot create the device root's standard links in " + deviceRoot.string());
        return std::nullopt;
    }
    const auto mp3 = silentMp3(options.mp3Frames);
    const auto video = minimalMpeg4Video();
    LibraryContent content =
        planLibrary(options, static_cast<int>(mp3.size()), static_cast<int>(video.size()));
    const auto era = options.version.era();
    const bool tokens = era != musiclibrary::LibraryEra::Below7 && era != musiclibrary::LibraryEra::Seven;
    const unsigned threads = threadCount(options);
    const bool drawText = options.coverText;

    const fs::path database = hostPathInRoot(deviceRoot, std::string(musiclibrary::kDatabasePath));
    const fs::path originals = hostPathInRoot(deviceRoot, std::string(musiclibrary::kOriginalsFolder));
    const fs::path caches = hostPathInRoot(deviceRoot, std::string(musiclibrary::kCachesFolder));
    fs::create_directories(database.parent_path(), ec);
    if (ec) {
        setError(error, "cannot create " + database.parent_path().string());
        return std::nullopt;
    }
    if (tokens) {
        fs::create_directories(originals, ec);
        fs::create_directories(caches, ec);
    }

    // Below 8.0 the covers' bytes go into the database, so they are drawn first.
    std::vector<std::vector<std::uint8_t>> cachedBytes(content.cachedArtwork.size());
    if (!parallelFor(content.cachedArtwork.size(), threads, [&](std::size_t i) {
            const CoverImage& cover = content.covers[content.cachedArtwork[i].cover];
            auto jpeg = coverArtJpeg(cover.title, cover.rgb, options.coverPixels, drawText);
            if (!jpeg) return false;
            cachedBytes[i] = std::move(*jpeg);
            return true;
        })) {
        setError(error, "cannot draw the cover images");
        return std::nullopt;
    }

    // Files are written by workers while this thread builds the database.
    FolderMaker folders;
    std::atomic<bool> filesOk{true};
    const std::vector<std::string> sizes = options.cacheSizes ? *options.cacheSizes : defaultCacheSizes(options.version);
    std::thread files([&]() {
        const std::size_t mediaCount = options.mediaFiles ? content.mediaFiles.size() : 0;
        const std::size_t artworkCount = tokens ? content.artworkFiles.size() : 0;
        const bool ok = parallelFor(mediaCount + artworkCount, threads, [&](std::size_t i) {
            if (i < mediaCount) {
                const MediaFileJob& job = content.mediaFiles[i];
                const fs::path path = hostPathInRoot(deviceRoot, job.devicePath);
                return folders.make(path.parent_path()) && writeHostFile(path, job.video ? video : mp3);
            }
            const ArtworkFileJob& job = content.artworkFiles[i - mediaCount];
            const CoverImage& cover = content.covers[job.cover];
            auto original = coverArtJpeg(cover.title, cover.rgb, options.coverPixels, drawText);
            if (!original) return false;
            const fs::path path = originals / job.relativePath;
            if (!folders.make(path.parent_path()) || !writeHostFile(path, *original)) return false;
            for (const auto& size : sizes) {
                // A copy is never larger than its original.
                const int pixels = std::min(pixelsOfSize(size, options.coverPixels), options.coverPixels);
                auto copy = pixels == options.coverPixels ? original
                                                          : coverArtJpeg(cover.title, cover.rgb, pixels, drawText);
                const fs::path copyPath = caches / size / job.relativePath;
                if (!copy || !folders.make(copyPath.parent_path()) || !writeHostFile(copyPath, *copy)) return false;
            }
            return true;
        });
        filesOk = ok;
    });

    // The database is built under a temporary name and renamed into place, so no half-built library is
    // ever seen; the old one's WAL files go first, or SQLite would replay them onto the new file.
    const fs::path building = database.string() + ".generating";
    fs::remove(building, ec);
    std::string dbError;
    const bool dbOk = writeLibraryDatabase(building.string(), content, cachedBytes, &dbError);
    files.join();
    if (!dbOk) {
        fs::remove(building, ec);
        setError(error, "cannot write the library database: " + dbError);
        return std::nullopt;
    }
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(database.string() + suffix, ec);
    fs::rename(building, database, ec);
    if (ec) {
        setError(error, "cannot move the library database into place: " + ec.message());
        return std::nullopt;
    }
    if (!filesOk) {
        setError(error, "cannot write the media or artwork files");
        return std::nullopt;
    }
    if (options.installFramework && !installMusicLibraryFramework(deviceRoot)) {
        setError(error, "cannot install the framework file");
        return std::nullopt;
    }
    if (!writeCloudPreference(deviceRoot, options.cloudPreference)) {
        setError(error, "cannot write the cloud preference");
        return std::nullopt;
    }
    return std::move(content.library);
}

}  // namespace librarygen
