#pragma once
// ML3DatabaseConnection: the framework's thin wrapper around one SQLite connection to the library
// database (7.0 on; the class does not answer its initialiser below 7.0). It belongs to the MusicLibrary
// framework like ML3MusicLibrary and is available only when that framework is in the device root.
//
// open() connects to the existing database (never creating one: a missing file, one that is not a
// database, or one that is damaged, fails with a log line and leaves nothing behind); _sqliteHandle()
// is that connection, null before a successful open and after a failed one. executeUpdate() runs
// statements that return no rows, in one transaction, and answers whether they all ran; failures (a
// locked database, a missing table, bad SQL) are logged.
//
// Thread-safety: one thread at a time, like the SQLite connection it holds.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace musiclibrary {

class ML3DatabaseConnection {
public:
    static constexpr const char* kClassName = "ML3DatabaseConnection";

    // [[ML3DatabaseConnection alloc] initWithDatabasePath:] — none when the class is not on this device or
    // the system is older than 7.0.
    static std::shared_ptr<ML3DatabaseConnection> initWithDatabasePath(std::string_view databasePath);
    ~ML3DatabaseConnection();
    ML3DatabaseConnection(const ML3DatabaseConnection&) = delete;
    ML3DatabaseConnection& operator=(const ML3DatabaseConnection&) = delete;

    bool respondsToSelector(std::string_view selector) const;

    // YES when connected (also when it already was).
    [[nodiscard]] bool open();
    [[nodiscard]] bool executeUpdate(std::string_view sql);
    // The raw handle; owned by this object, valid until it goes.
    sqlite3* _sqliteHandle() const { return db_; }

    const std::string& databasePath() const { return path_; }
    // What "%@" shows: "<ML3DatabaseConnection: 0x...>".
    std::string description() const;

    // Use the initialiser; public only for make_shared.
    explicit ML3DatabaseConnection(std::string path) : path_(std::move(path)) {}

private:
    std::string path_;
    std::filesystem::path host_;  // the file behind path_, once open
    sqlite3* db_ = nullptr;
};

}  // namespace musiclibrary
