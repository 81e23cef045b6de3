#pragma once
// MusicLibraryHelper: the one place where the artwork editor reaches the device's music library. It
// knows the paths of the library database and of the artwork store, keeps one opened ML3MusicLibrary
// for the whole run, runs SQL on the library database (read queries through SQLite, update statements
// through the framework's own connection), tells whether cloud items are listed, builds the list query
// of each list type, and holds the artwork thumbnail sizes.
//
// Everything is a class operation except openMusicLibrary on the shared instance, which owns the
// library object. Paths are device paths (resolved in the device root).
//
// Threads: main thread only, except sharedInstance and thumbnailSizes, which are safe from any thread
// (made once under a run-once guard). The lazy creation of the library object is not guarded.

#include <chrono>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "musiclibrary/ML3DatabaseConnection.h"
#include "musiclibrary/ML3MusicLibrary.h"

namespace lumarc {

// What executeQuery hands out: a prepared statement on a connection opened for it alone. The owner
// finalises the statement after its last step and closes the connection behind it; here that is the
// deleter, so both go when the pointer does (or at reset()).
struct FinalizeStatementAndCloseConnection {
    void operator()(sqlite3_stmt* statement) const;
};
using LibraryStatement = std::unique_ptr<sqlite3_stmt, FinalizeStatementAndCloseConnection>;

class MusicLibraryHelper {
public:
    // The list types of getAllEntriesQueryWithType (and of the list screens).
    static constexpr std::int32_t kAlbums = 0;
    static constexpr std::int32_t kArtists = 1;
    static constexpr std::int32_t kSongs = 2;

    // The one helper; lives until the process ends.
    static MusicLibraryHelper& sharedInstance();

    // "/User/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb"
    static std::string getMusicLibraryPath();
    // "/private/var/mobile/Media/iTunes_Control/iTunes/Artwork/Originals": the full-size artwork files.
    static std::string getArtworkPath();
    // A development simulator's library folder: the user's Music folder cut to its first 9 path
    // components, then "Media/iTunes_Control/iTunes/", when that folder exists; none otherwise.
    static std::optional<std::string> getSimulatorMusicLibraryPath();

    // The shared instance's library object (below).
    static std::shared_ptr<musiclibrary::ML3MusicLibrary> openMusicLibraryShared() {
        return sharedInstance().openMusicLibrary();
    }
    // The library object for getMusicLibraryPath, created on first use: initWithPath: from system 6.9
    // on, else initWithPath:enableWrites: with writes enabled; none when the framework's class is not
    // on this device or the initialiser gave none (then the next call tries again).
    std::shared_ptr<musiclibrary::ML3MusicLibrary> openMusicLibrary();

    // Opens the library database and prepares query (up to its terminating zero); the caller steps the
    // statement. None when the database cannot be opened (logged), when query is none or empty (quietly),
    // or when the text does not prepare: then the alert "Query Error, check syslog!" is shown and the
    // query and SQLite's message are logged. The database is never created: a missing file counts as
    // one that cannot be opened.
    // The connection waits up to libraryBusyTimeout() for another process's lock on the library.
    static LibraryStatement executeQuery(const std::optional<std::string>& query);
    // How long a query waits for a lock another process holds (5 s). Tests that hold a lock for good
    // may shorten it; any thread.
    static std::chrono::milliseconds libraryBusyTimeout();
    static void setLibraryBusyTimeoutForTesting(std::chrono::milliseconds timeout);
    // The framework's connection to the library database, made and opened; none when the class does not
    // answer (below 7.0). Whether it opened shows in its handle (_sqliteHandle). Every statement of the
    // product that goes through the framework's connection opens it here.
    static std::shared_ptr<musiclibrary::ML3DatabaseConnection> openDatabaseConnection();
    // The one runner of the product's own update statements: prepares the statement on the connection,
    // binds values to ?1, ?2, ... in order, steps it once and finalises it. YES only when it prepared and
    // its step finished: a step that fails (a full disk, a lock, a constraint) is NO as well, so that a
    // change the database refused is never reported done. *changes (when given) gets the rows it
    // changed, 0 on NO. Failures are logged. NO without a connection or without an open one.
    using SQLValue = std::variant<std::string, std::int64_t>;
    [[nodiscard]] static bool executeUpdateQueryOnConnection(musiclibrary::ML3DatabaseConnection* connection,
                                                             std::string_view statement,
                                                             const std::vector<SQLValue>& values = {},
                                                             int* changes = nullptr);
    // The same on a connection opened for it alone (openDatabaseConnection).
    [[nodiscard]] static bool executeUpdateQuery(std::string_view statement, const std::vector<SQLValue>& values = {},
                                                 int* changes = nullptr);

    // Whether the system lists cloud items: the preference file
    // "/User/Library/Preferences/com.apple.mobileipod.plist" holds "MusicShowCloudMediaEnabledSetting"
    // with a true value. NO for a missing or unreadable file or key.
    static bool showClouldMusic();

    // The SQL text that fills the list of the type (kAlbums, kArtists, kSongs) on the running system
    // version, with the settings "switchJustMusic" and showClouldMusic applied. Any other type logs
    // "unknown!" and gives "".
    static std::string getAllEntriesQueryWithType(std::int32_t type);

    // The 13 thumbnail folder names, "96x96" first, "531x531" last.
    static const std::vector<std::string>& thumbnailSizes();

    // For tests: forgets the library object, so that the next openMusicLibrary makes one for the device
    // root and system version now current. The shared instance itself is never replaced.
    void forgetMusicLibraryForTesting() { ml_.reset(); }

    MusicLibraryHelper(const MusicLibraryHelper&) = delete;
    MusicLibraryHelper& operator=(const MusicLibraryHelper&) = delete;

private:
    MusicLibraryHelper() = default;

    std::shared_ptr<musiclibrary::ML3MusicLibrary> ml_;
};

}  // namespace lumarc
