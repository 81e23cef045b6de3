#pragma once
// Facts about the phone's music library that the framework stand-in and the library generator share:
// where the database and the artwork store live, which layout ("era") a system version has, the artwork
// codes, and how an artwork token names its file. Paths are device paths (resolved in the device root).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace musiclibrary {

// The framework binary; the classes are found only when this file exists in the device root.
inline constexpr std::string_view kFrameworkPath =
    "/System/Library/PrivateFrameworks/MusicLibrary.framework/MusicLibrary";
// Everything of the library lives below the media folder.
inline constexpr std::string_view kMediaFolder = "/var/mobile/Media";
inline constexpr std::string_view kDatabasePath = "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb";
inline constexpr std::string_view kArtworkFolder = "/var/mobile/Media/iTunes_Control/iTunes/Artwork";
inline constexpr std::string_view kOriginalsFolder = "/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals";
inline constexpr std::string_view kCachesFolder = "/var/mobile/Media/iTunes_Control/iTunes/Artwork/Caches";

// The database layouts, one per run of system versions. The artwork store changes at 8.0 (tokens) and
// at 8.4 (token links); 9.x differs from 8.4 only in details.
enum class LibraryEra { Below7, Seven, EightZero, EightFour, Nine };

// The era of a system version read as the phone reads it (single-precision floatValue), by the
// tests of foundation::SystemVersion.
LibraryEra libraryEraForSystemVersion(float systemVersion);
// The emulated device's system version as floatValue reads it (foundation::SystemVersion::current()).
float currentSystemVersion();
const char* libraryEraName(LibraryEra era);  // "6", "7", "8.0", "8.4", "9"

// PRAGMA user_version of each era's database.
int libraryUserVersion(LibraryEra era);

// The nine format identifiers under which the cache-id era stores one image.
inline constexpr std::array<std::uint32_t, 9> kArtworkFormatIDs = {
    0x01100110, 0x11100110, 0x1000FEED, 0x1318C318, 0x01780268,
    0x01780178, 0x01960196, 0x01760176, 0x01000100};

// Cache-id era (below 8.0): artwork_info lists the stored formats of each cache id; the bytes themselves
// are the framework's own business. This stand-in keeps them in this table of the same database, so a
// write of rows and bytes is one transaction: (cache_id TEXT, format_id INTEGER, data BLOB).
inline constexpr std::string_view kArtworkDataTable = "artwork_data";
inline constexpr std::string_view kArtworkDataTableSQL =
    "CREATE TABLE IF NOT EXISTS artwork_data (cache_id TEXT NOT NULL, format_id INTEGER NOT NULL, "
    "data BLOB NOT NULL, PRIMARY KEY (cache_id, format_id))";

// artwork.artwork_type
enum ArtworkType : int { kArtworkTypeCover = 1, kArtworkTypeScreenshot = 2, kArtworkTypeChapter = 3,
                         kArtworkTypeArtistImage = 4 };
// artwork_source_type; the lower number wins. 8.0-8.3 use 1-4 (artist images already 500), 8.4 on 200-500.
enum ArtworkSource : int {
    kSource80Cloud = 1, kSource80Sync = 2, kSource80PurchaseHistory = 3, kSource80Store = 4,
    kSourceCloud = 200, kSourceSync = 300, kSourcePurchaseHistory = 400, kSourceStore = 500,
};
// entity_type of artwork_token and best_artwork_token (8.4 on).
enum EntityType : int { kEntityItem = 0, kEntityContainer = 1, kEntityItemArtist = 2, kEntityGenre = 3,
                        kEntityAlbum = 4, kEntityComposer = 5, kEntityAlbumArtist = 7 };

// The phone's file name for a token's artwork: SHA-1 of the token's UTF-8 bytes in lower-case hex with
// a "/" after the second digit, then the extension (".jpeg" before 10.0, or "" for libraries without it).
// Token "1234" gives "71/10eda4d09e062aa5e4a390b0a572ac0d2c0220". Readers take relative_path from the
// database and never recompute it; only a writer of a new token calls this.
std::string artworkRelativePathForToken(std::string_view token, std::string_view extension);
inline constexpr std::string_view kArtworkExtension = ".jpeg";

}  // namespace musiclibrary
