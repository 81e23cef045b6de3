#pragma once
// The framework's own connections to the library database: opened per operation on the device path's
// host file, never created, never switched to another journal mode, so a missing or foreign file is
// reported and left exactly as it was. Every failure is logged once, naming what failed.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace musiclibrary::detail {

class Statement;

// Whether the file is shaped like a whole database: a header, a valid page size, a whole number of
// pages and at least as many as the header counts. A file cut short (a copy or a write that stopped
// early) fails, and with it any write that would build on the pages that are gone; *why says what is
// wrong. An empty file passes: SQLite takes it for a database without tables.
[[nodiscard]] bool databaseFileIsWhole(const std::filesystem::path& hostPath, std::string* why);

// Whether the database may be written: SQLite's integrity check over the whole file finds nothing. A
// write on a damaged b-tree can spread the damage to rows that were sound, and SQLite notices only
// pages it happens to read. The check reads every page (about a second for a library of a gigabyte),
// so a verdict is kept for as long as the database and its log stay as they were, or as the
// framework's own writes left them (rememberOwnWrites); the log coming and going empty with each
// connection does not count as a change. (quick_check would be cheaper, but it misses an index that
// no longer matches its table, which a write then spreads.) Logs the first problem found.
[[nodiscard]] bool soundForWriting(sqlite3* db, const std::filesystem::path& hostPath, std::string_view operation);
// After a connection that was found sound has written and closed: its changes keep the verdict.
void rememberOwnWrites(const std::filesystem::path& hostPath);
// How many checks soundForWriting has run in this process, for the tests of the verdict's keeping.
std::uint64_t integrityChecksForTesting();

class LibraryDatabase {
public:
    // Opens the database behind the device path for reading and writing. None (logged) when the path
    // does not resolve, the file is missing or is not a database.
    static std::unique_ptr<LibraryDatabase> open(std::string_view devicePath, std::string_view operation);
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    // Prepares one statement; none (logged) on error, e.g. a missing table.
    std::optional<Statement> prepare(std::string_view sql);
    // Runs every statement of the text to its end; false (logged) on the first failure.
    [[nodiscard]] bool execute(std::string_view sql);
    // BEGIN IMMEDIATE: takes the write lock now, so a locked database fails here, before any change;
    // then soundForWriting, so a damaged one fails here too.
    [[nodiscard]] bool begin();
    [[nodiscard]] bool commit();
    void rollback();

    sqlite3* handle() const { return db_; }
    // Logs "<operation>: <what>: <SQLite's message>".
    void logFailure(std::string_view what) const;

private:
    LibraryDatabase(sqlite3* db, std::filesystem::path host, std::string operation)
        : db_(db), host_(std::move(host)), operation_(std::move(operation)) {}
    sqlite3* db_;
    std::filesystem::path host_;
    std::string operation_;
    bool inTransaction_ = false;
    bool wrote_ = false;
};

// A prepared statement; binds by position from 1.
class Statement {
public:
    Statement(sqlite3_stmt* s, const LibraryDatabase* db) : s_(s), db_(db) {}
    Statement(Statement&& o) noexcept : s_(o.s_), db_(o.db_) { o.s_ = nullptr; }
    Statement& operator=(Statement&&) = delete;
    ~Statement() { sqlite3_finalize(s_); }

    Statement& bind(int index, std::int64_t v);
    Statement& bind(int index, std::string_view v);
    Statement& bindBlob(int index, const std::vector<std::uint8_t>& v);
    Statement& bindNull(int index);

    // One step: true for a row, false at the end or on an error (ok() then false, logged).
    bool step();
    // Steps to the end; false (logged) on an error.
    [[nodiscard]] bool run();
    bool ok() const { return ok_; }
    void reset();

    std::int64_t integer(int column) const { return sqlite3_column_int64(s_, column); }
    bool isNull(int column) const { return sqlite3_column_type(s_, column) == SQLITE_NULL; }
    std::string text(int column) const;
    std::vector<std::uint8_t> blob(int column) const;

private:
    sqlite3_stmt* s_;
    const LibraryDatabase* db_;
    bool ok_ = true;
};

}  // namespace musiclibrary::detail
