#include "app/MusicLibraryHelper.h"

#include <atomic>
#include <initializer_list>

#include "app/LocalizedString.h"
#include "dispatch/Dispatch.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "foundation/Runtime.h"
#include "foundation/SystemVersion.h"
#include "ui/UIAlertView.h"

namespace lumarc {

namespace {
// How long a query waits for another process's lock on the library before it fails.
std::atomic<int> libraryBusyTimeoutMs{5000};
}  // namespace

std::chrono::milliseconds MusicLibraryHelper::libraryBusyTimeout() {
    return std::chrono::milliseconds(libraryBusyTimeoutMs.load());
}

void MusicLibraryHelper::setLibraryBusyTimeoutForTesting(std::chrono::milliseconds timeout) {
    libraryBusyTimeoutMs = static_cast<int>(timeout.count());
}

using foundation::NSLog;
using foundation::NSString;

void FinalizeStatementAndCloseConnection::operator()(sqlite3_stmt* statement) const {
    sqlite3* db = sqlite3_db_handle(statement);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

MusicLibraryHelper& MusicLibraryHelper::sharedInstance() {
    static dispatch::dispatch_once_t once;
    static MusicLibraryHelper* shared = nullptr;
    // Never destroyed: the helper lives until the process ends.
    dispatch::dispatch_once(&once, [] { shared = new MusicLibraryHelper(); });
    return *shared;
}

std::string MusicLibraryHelper::getMusicLibraryPath() {
    return "/User/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb";
}

std::string MusicLibraryHelper::getArtworkPath() {
    return "/private/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals";
}

std::optional<std::string> MusicLibraryHelper::getSimulatorMusicLibraryPath() {
    auto folders = foundation::NSSearchPathForDirectoriesInDomains(
        foundation::NSSearchPathDirectory::NSMusicDirectory, foundation::NSSearchPathDomainMask::NSUserDomainMask,
        true);
    if (folders.empty()) return std::nullopt;
    auto components = NSString::pathComponents(folders.front());
    if (components.size() > 9) components.resize(9);
    std::string path = NSString::stringByAppendingPathComponent(NSString::pathWithComponents(components),
                                                                "Media/iTunes_Control/iTunes/") +
                       "/";
    bool isDirectory = false;
    if (!foundation::NSFileManager::defaultManager()->fileExistsAtPathIsDirectory(path, &isDirectory)) {
        return std::nullopt;
    }
    return path;
}

std::shared_ptr<musiclibrary::ML3MusicLibrary> MusicLibraryHelper::openMusicLibrary() {
    if (ml_) return ml_;
    if (!foundation::NSClassFromString(musiclibrary::ML3MusicLibrary::kClassName)) return nullptr;
    if (foundation::SystemVersion::current().isAtLeast6_9()) {
        ml_ = musiclibrary::ML3MusicLibrary::initWithPath(getMusicLibraryPath());
    } else {
        ml_ = musiclibrary::ML3MusicLibrary::initWithPathEnableWrites(getMusicLibraryPath(), true);
    }
    return ml_;
}

LibraryStatement MusicLibraryHelper::executeQuery(const std::optional<std::string>& query) {
    const std::string path = getMusicLibraryPath();
    sqlite3* db = nullptr;
    // Opened for reading and writing but never created: an empty database in the library's place
    // would hide the real failure and could mislead the framework later.
    // Only a regular file is handed to SQLite: a FIFO in the library's place would block its first read.
    auto hostPath = foundation::DeviceRoot::resolve(path);
    const bool regular = hostPath && foundation::DeviceFiles::openHostForReading(hostPath->string());
    const int opened =
        regular ? sqlite3_open_v2(hostPath->c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) : SQLITE_CANTOPEN;
    if (opened != SQLITE_OK) {
        NSLog("unsable to open libary at path: %s", path);
        sqlite3_close(db);
        return nullptr;
    }
    // Another process (the phone's own media service) may be writing the library: wait for its lock
    // rather than show an empty list.
    sqlite3_busy_timeout(db, libraryBusyTimeoutMs.load());
    if (!query) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query->c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        auto alert = std::make_shared<ui::UIAlertView>(std::nullopt, localizedString("Query Error, check syslog!"),
                                                       nullptr, localizedString("OK"));
        alert->show();
        NSLog("error executing query %s: %s", *query, sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return nullptr;
    }
    if (!statement) {  // an empty text (or only a comment) prepares to nothing
        sqlite3_close(db);
        return nullptr;
    }
    return LibraryStatement(statement);
}

std::shared_ptr<musiclibrary::ML3DatabaseConnection> MusicLibraryHelper::openDatabaseConnection() {
    auto connection = musiclibrary::ML3DatabaseConnection::initWithDatabasePath(getMusicLibraryPath());
    if (connection) (void)connection->open();  // as on the phone, its answer is not looked at: the handle tells
    return connection;
}

bool MusicLibraryHelper::executeUpdateQueryOnConnection(musiclibrary::ML3DatabaseConnection* connection,
                                                        std::string_view statementText,
                                                        const std::vector<SQLValue>& values, int* changes) {
    if (changes) *changes = 0;
    sqlite3* db = connection ? connection->_sqliteHandle() : nullptr;
    if (!db) return false;
    const std::string text(statementText);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &statement, nullptr) != SQLITE_OK || !statement) {
        NSLog("error preparing %s: %s", text, sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (const auto* value = std::get_if<std::string>(&values[i])) {
            sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(statement, index, std::get<std::int64_t>(values[i]));
        }
    }
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    if (!done) NSLog("error executing %s: %s", text, sqlite3_errmsg(db));
    if (done && changes) *changes = sqlite3_changes(db);
    sqlite3_finalize(statement);
    return done;
}

bool MusicLibraryHelper::executeUpdateQuery(std::string_view statement, const std::vector<SQLValue>& values,
                                            int* changes) {
    const auto connection = openDatabaseConnection();
    return executeUpdateQueryOnConnection(connection.get(), statement, values, changes);
}

bool MusicLibraryHelper::showClouldMusic() {
    auto preferences = foundation::dictionaryWithContentsOfFile("/User/Library/Preferences/com.apple.mobileipod.plist");
    if (!preferences) return false;
    auto it = preferences->find("MusicShowCloudMediaEnabledSetting");
    return it != preferences->end() && it->second.boolValue();
}

const std::vector<std::string>& MusicLibraryHelper::thumbnailSizes() {
    static dispatch::dispatch_once_t once;
    static const std::vector<std::string>* sizes = nullptr;
    dispatch::dispatch_once(&once, [] {
        sizes = new const std::vector<std::string>{"96x96",   "100x100", "120x120", "144x144", "256x256",
                                                   "260x260", "270x270", "296x296", "320x320", "354x354",
                                                   "371x371", "480x480", "531x531"};
    });
    return *sizes;
}

// ---- the list query

namespace {

// The clauses of a template, each separated from the next by one run of spaces.
std::string joinClauses(std::initializer_list<std::string_view> clauses, std::size_t spaces) {
    std::string text;
    bool first = true;
    for (auto clause : clauses) {
        if (!first) text.append(spaces, ' ');
        text.append(clause);
        first = false;
    }
    return text;
}

// Puts the values in place of the "%@" placeholders, in order; inserted text is not searched again.
std::string fillPlaceholders(std::string text, std::initializer_list<std::string_view> values) {
    std::size_t at = 0;
    for (auto value : values) {
        at = text.find("%@", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

std::string replaceAll(const std::string& text, std::string_view target, std::string_view replacement) {
    return NSString::stringByReplacingOccurrencesOfStringWithString(text, target, replacement);
}

constexpr std::string_view kSongColumns =
    "SELECT item_extra.artwork_cache_id, item_extra.title, COALESCE(item_artist.item_artist || \" - \" || "
    "album.album, item_artist.item_artist, album.album), \"\", item_extra.item_pid, lyrics.lyrics, album.album, "
    "item_artist.item_artist, album_artist.album_artist, genre.genre, item.track_number, item_extra.year, "
    "album.album_year, base_location.path, item_extra.location, item_extra.content_rating, "
    "item_extra.content_rating_level, item_extra.media_kind, item.media_type, item_playback.start_time_ms, "
    "item_playback.stop_time_ms, item_extra.total_time_ms,  item_playback.relative_volume";

}  // namespace

std::string MusicLibraryHelper::getAllEntriesQueryWithType(std::int32_t type) {
    const foundation::SystemVersion v = foundation::SystemVersion::current();
    const bool justMusic = foundation::NSUserDefaults::standardUserDefaults()->boolForKey("switchJustMusic");

    const std::string local = std::string("(") + (v.isAtLeast8_0() ? "item_extra.location <> '' AND " : "") +
                              "item_extra.integrity IS NOT NULL AND item_extra.total_time_ms > 0)";
    const std::string kind = justMusic ? " item.media_type = 8 " : "1=1";
    std::string cloud = "1=0";
    if (showClouldMusic()) {
        if (v.isAtLeast8_0()) {
            cloud = "item.remote_location_id IN (100, 200)";
        } else if (v.isAtLeast7_0()) {
            cloud = "item.remote_location_id IN (100, 200) AND item_extra.genius_id <> 0";
        } else {
            cloud = "store_saga_id <> 0";
        }
    }

    std::string query;
    switch (type) {
    case kAlbums:
        query = fillPlaceholders(
            // The first clause goes on over two literals. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
            joinClauses({"SELECT album.artwork_cache_id, album.album, album_artist.album_artist, "
                         "item_extra.artwork_cache_id, album.album_pid, \"lyrics_placehold\"",
                         "FROM album", "INNER JOIN item_extra ON album.representative_item_pid = item_extra.item_pid",
                         "INNER JOIN item ON item.item_pid = item_extra.item_pid",
                         "INNER JOIN album_artist ON album.album_artist_pid = album_artist.album_artist_pid",
                         "WHERE (%@", "OR (%@))", "AND (%@)", "ORDER BY album.album COLLATE NOCASE"},
                        23),
            {local, cloud, kind});
        break;
    case kArtists: {
        std::string_view column = "artwork_cache_id";
        std::string_view extraJoin;
        if (!v.isAtLeast8_0() && v.isAtLeast6_9()) {
            column = "artist_artwork_cache_id";
        } else if (v.isAtLeast8_0()) {
            extraJoin = " INNER JOIN album ON album.album_artist_pid = album_artist.album_artist_pid ";
        }
        query = fillPlaceholders(
            // The first clause goes on over two literals. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
            joinClauses({"SELECT album_artist.%@, album_artist.album_artist, '', item_extra.artwork_cache_id, "
                         "album_artist.album_artist_pid, \"lyrics_placehold\"",
                         "FROM album_artist",
                         "INNER JOIN item_extra ON album_artist.representative_item_pid = item_extra.item_pid",
                         "INNER JOIN item ON item.item_pid = item_extra.item_pid", "%@", "WHERE (%@", "OR (%@))",
                         "AND (%@)", "ORDER BY album_artist.album_artist COLLATE NOCASE"},
                        22),
            {column, extraJoin, local, cloud, kind});
        break;
    }
    case kSongs:
        query = fillPlaceholders(
            joinClauses({kSongColumns, "FROM item_extra", "INNER JOIN item ON item.item_pid = item_extra.item_pid",
                         "LEFT JOIN album ON album.album_pid = item.album_pid",
                         "LEFT JOIN item_artist ON item.item_artist_pid = item_artist.item_artist_pid",
                         "LEFT JOIN album_artist ON item.album_artist_pid = album_artist.album_artist_pid",
                         "LEFT JOIN lyrics ON item.item_pid = lyrics.item_pid",
                         "LEFT JOIN genre ON item.genre_id = genre.genre_id",
                         "LEFT JOIN base_location ON item.base_location_id = base_location.base_location_id",
                         "LEFT JOIN item_playback ON item.item_pid = item_playback.item_pid", "WHERE (%@",
                         "OR (%@))", "AND (%@)", "ORDER BY item_extra.title COLLATE NOCASE"},
                        22),
            {local, cloud, kind});
        break;
    default:
        NSLog("unknown!");
        break;
    }

    // The artwork tables changed with the system versions; the templates are the oldest layout's and are
    // rewritten for the running one. The order of the steps matters: later ones match what earlier ones
    // wrote.
    const std::string spaces22(22, ' ');
    if (v.isAtLeast8_0()) {
        query = replaceAll(query, "SELECT", "SELECT DISTINCT");
        query = replaceAll(query, "FROM", " , artwork.relative_path FROM");
        query = replaceAll(query, "item_extra.artwork_cache_id", "item_artwork.best_artwork_token");
        query = replaceAll(query, "artwork_cache_id",
                           type == kArtists ? "artist_artwork_token" : "representative_item_artwork_token");
        query = replaceAll(query, "WHERE",
                           type == kArtists
                               ? " LEFT JOIN item_artwork ON item_extra.item_pid = item_artwork.item_pid" + spaces22 +
                                     "LEFT JOIN artwork ON (artwork.artwork_token = item_artwork.best_artwork_token "
                                     "OR artwork.artwork_token = artist_artwork_token) WHERE"
                               : " LEFT JOIN item_artwork ON item_extra.item_pid = item_artwork.item_pid" + spaces22 +
                                     "LEFT JOIN artwork ON artwork.artwork_token = item_artwork.best_artwork_token "
                                     "WHERE");
        if (v.isAtLeast8_4()) {
            query = replaceAll(query, "album.representative_item_artwork_token", "''");
            query = replaceAll(query, "album_artist.artist_artwork_token", "''");
            query = replaceAll(query, "OR artwork.artwork_token = artist_artwork_token", "");
            query = replaceAll(query, "item_artwork.item_pid", "best_artwork_token.entity_pid");
            query = replaceAll(query, "item_artwork", "best_artwork_token");
            query = replaceAll(query, ".best_artwork_token", ".available_artwork_token");
            query = replaceAll(query, "WHERE",
                               "WHERE (best_artwork_token.artwork_type <> 1 OR item.media_type <> 512) AND ");
        }
    } else {
        query = replaceAll(query, "album.album_year", "-1");
        if (!v.isAtLeast7_0()) {
            query = replaceAll(query, "LEFT JOIN item_playback ON item.item_pid = item_playback.item_pid", " ");
            query = replaceAll(query, "item_playback", "item_extra");
        }
    }
    return query;
}

}  // namespace lumarc
