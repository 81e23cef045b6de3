#pragma once
// The library database generator: writes a phone's music library into a device root for one system
// version — MediaLibrary.sqlitedb with that version's tables, content made from a seed and a size, the
// artwork as the phone stores it in that era, and the songs' media files — and returns what it wrote.
//
// Content: a fixed set of unusual rows first (empty, digit-first, lower-case, accented and "ß" titles,
// duplicates, a very long title, quotes, songs without album or artist, cloud-only and purchased items,
// subscription items on 8.4+, podcasts, audiobooks and videos, several artwork sources, a shared token,
// fetchable-only artwork, a removed original, items without artwork rows), then random songs in random
// albums. The same seed and options give the same library.
//
// Artwork identifiers the lists see, per era: below 8.0 the integer cache id (0 = none; these columns
// are NOT NULL, so NULL cannot occur there); 8.0-8.3 the item's best token ('' = none, NULL for an item
// without an item_artwork row); 8.4 on the available token ('' = none; NULL for an item without a
// best_artwork_token row, which on 9.x is every item without any token).
//
// Thread-safety: generate into different roots from different threads at will; one root at a time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "librarygen/LibraryModel.h"
#include "librarygen/SystemVersion.h"

namespace librarygen {

struct LibraryOptions {
    SystemVersion version;     // default 9.3
    std::uint64_t seed = 1;
    int songCount = 300;
    int albumCount = 40;
    bool edgeCases = true;     // the fixed set of unusual rows (cut to songCount)

    // Artwork files: relative_path suffix (".jpeg", or "" as 10.0 writes them; 8.0 on).
    std::string artworkExtension = ".jpeg";
    // Caches/<size> folders for each original (8.0 on). None: "600x600" on 8.0-8.3; "600x600" and the 13
    // sizes the artwork writer uses on 8.4 on.
    std::optional<std::vector<std::string>> cacheSizes;
    int coverPixels = 600;     // edge of the originals; copies are drawn at their folder's size, at most this
    bool coverText = true;     // draw the album title on covers (else plain colour)

    bool mediaFiles = true;    // write the local songs' files
    int mp3Frames = 8;

    bool installFramework = true;           // the MusicLibrary framework file, so its classes are found
    std::optional<bool> cloudPreference;    // none: no com.apple.mobileipod.plist; else the key's value
    unsigned threads = 0;                   // file-writing threads; 0 = the machine's cores
};

// The sizes named by default on 8.4 on: "600x600" first, then the artwork writer's 13 thumbnail sizes.
std::vector<std::string> defaultCacheSizes(const SystemVersion& version);

// Generates the library into the device root (a host folder; created when missing). Replaces an existing
// library database there; leaves other files alone. None, with a reason in *error when given, on a
// failure to write (the root then holds what was written so far, and no half-built database).
[[nodiscard]] std::optional<GeneratedLibrary> generateLibrary(const std::filesystem::path& deviceRoot,
                                                              const LibraryOptions& options,
                                                              std::string* error = nullptr);

// The demo device's library: about 300 songs in 40 albums with drawn covers, some albums without
// artwork and some songs in the cloud; the cloud preference on; the framework installed.
LibraryOptions demoLibraryOptions(const SystemVersion& version = SystemVersion{});

// Small, fast fixture for tests: a few dozen rows (every edge case), tiny plain covers, one-frame songs,
// two cache folders.
LibraryOptions fixtureLibraryOptions(const SystemVersion& version, std::uint64_t seed = 7);

// The cloud preference file "/User/Library/Preferences/com.apple.mobileipod.plist" (binary plist, key
// "MusicShowCloudMediaEnabledSetting"): written with the value, or removed for none.
[[nodiscard]] bool writeCloudPreference(const std::filesystem::path& deviceRoot, std::optional<bool> enabled);

// Writes the framework file at musiclibrary::kFrameworkPath (a small placeholder: its presence is what
// makes the classes available).
[[nodiscard]] bool installMusicLibraryFramework(const std::filesystem::path& deviceRoot);

// The host path of a device path inside a root, through the phone's standard links ("/var" ->
// "/private/var", "/User" -> "/var/mobile"), so it works before the root's links exist.
std::filesystem::path hostPathInRoot(const std::filesystem::path& deviceRoot, const std::string& devicePath);

}  // namespace librarygen
