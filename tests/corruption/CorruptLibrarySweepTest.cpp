// The corrupt-library sweep: for every system version, a small library damaged in one way at a time
// (its database cut short or overwritten, tables and columns gone, values of the wrong type or NULL,
// no database or a folder in its place, no permission to write, a lock held by another connection,
// broken artwork files), then the lists, a change and a deletion. Each case must end (watchdog), leave
// a database it cannot trust exactly as it was, keep one it reads through sound, and show the user the
// message the lists give where there is one. Each test prints how many cases it tried.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "SweepSupport.h"
#include "support/AppBundle.h"
#include "support/TempFolder.h"
#include "app/MusicLibraryHelper.h"
#include "librarygen/SystemVersion.h"

namespace sweep {
namespace {

constexpr const char* kQueryError = "Query Error, check syslog!";
constexpr const char* kNotYetSupported = "Operation not yet supported";

// One way of damaging the library: applied to a freshly prepared one, it says what is expected.
struct Variant {
    std::string name;
    // Returns none when the damage does not apply to this library (e.g. no such table): not counted.
    std::function<std::optional<Expect>(SweepTest&)> damage;
};

// Runs as an unprivileged user while it lives, so that file permissions count when the tests run as
// root (as in CI); the device root then belongs to that user. Does nothing for an unprivileged run.
// The application bundle it installs comes from a copy that user may read: the build folder may lie in
// a checkout that only root may enter.
class AsUnprivilegedUser {
public:
    explicit AsUnprivilegedUser(const fs::path& root) {
        if (geteuid() != 0) return;
        std::error_code ec;
        ::chown(root.c_str(), kNobody, kNobody);
        for (const auto& e : fs::recursive_directory_iterator(root, ec)) ::lchown(e.path().c_str(), kNobody, kNobody);
        bundleFolder_.emplace();
        ::chown(bundleFolder_->path().c_str(), kNobody, kNobody);
        bundle_.emplace(bundleFolder_->path(), kNobody, kNobody);
        // The group first: once the user is no longer root it may not change its group.
        switched_ = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
        if (!switched_) ADD_FAILURE() << "cannot leave root";
    }
    ~AsUnprivilegedUser() {
        if (!switched_) return;
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();  // the rest of the run needs root back
    }
    static constexpr uid_t kNobody = 65534;

private:
    // Destroyed after the destructor's body, so as root again.
    std::optional<testsupport::TempFolder> bundleFolder_;
    std::optional<testsupport::ReachableAppBundle> bundle_;
    bool switched_ = false;
};

Expect wellFormed() {
    Expect e;
    e.after = After::WellFormed;
    return e;
}

float versionNumber(const std::string& version) {
    return librarygen::SystemVersion::parse(version)->floatValue();
}

class CorruptLibrarySweepTest : public SweepTest {
protected:
    // Every variant on every version; prints one summary line for the damage kind.
    void sweepAll(const std::string& kind, const std::function<std::vector<Variant>(const std::string&)>& variantsOf) {
        std::size_t cases = 0, untouched = 0, listed = 0, changes = 0, deletions = 0;
        std::set<std::string> seen;
        std::size_t variantCount = 0;
        for (const auto& version : versions()) {
            const auto variants = variantsOf(version);
            variantCount = std::max(variantCount, variants.size());
            for (const auto& variant : variants) {
                const std::string label = kind + " / " + variant.name + " / " + version;
                SCOPED_TRACE(label);
                prepare(version);
                if (HasFatalFailure()) return;
                const auto expect = variant.damage(*this);
                if (HasFatalFailure()) return;
                if (!expect) continue;
                ++cases;
                const FolderSnapshot before = snapshot();
                std::optional<AsUnprivilegedUser> user;
                if (expect->unprivileged) user.emplace(hostRoot());
                const Outcome outcome = runOperations(label);
                user.reset();
                if (HasFatalFailure()) return;
                check(*expect, before, outcome, label);
                untouched += expect->after == After::Untouched;
                listed += outcome.listedRows;
                changes += outcome.changes;
                deletions += outcome.deletions;
                seen.insert(outcome.alerts.begin(), outcome.alerts.end());
            }
        }
        std::string messages;
        for (const auto& m : seen) messages += (messages.empty() ? "" : ", ") + ("\"" + m + "\"");
        std::printf(
            "sweep: %s: %zu versions x up to %zu variants, %zu cases (%zu must stay untouched), "
            "%zu rows listed, %zu changes, %zu deletions, alerts seen: %s; %s\n",
            kind.c_str(), versions().size(), variantCount, cases, untouched, listed, changes, deletions,
            messages.empty() ? "none" : messages.c_str(), HasFailure() ? "FAILURES above" : "all survived");
        EXPECT_GT(cases, 0u);
    }

    void check(const Expect& expect, const FolderSnapshot& before, const Outcome& outcome, const std::string& label) {
        if (expect.after == After::Untouched) {
            EXPECT_EQ(difference(before, snapshot(), expect.ignoreShm), "")
                << label << ": the damaged database was written (" << expect.note << ")";
        } else {
            EXPECT_EQ(integrity(), "ok") << label << ": the database is no longer sound";
        }
        if (expect.alert) {
            EXPECT_TRUE(outcome.alerts.count(*expect.alert)) << label << ": no alert \"" << *expect.alert << "\"";
        }
        // Whatever the user is shown is one of the application's own messages.
        for (const auto& message : outcome.alerts)
            EXPECT_TRUE(message == kQueryError || message == kNotYetSupported)
                << label << ": alert \"" << message << "\"";
    }

public:
    std::size_t pageSize() const {
        const std::string header = readBytes(databaseHostPath()).substr(0, 100);
        if (header.size() < 18) return 4096;
        const std::size_t size = (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
        return size == 1 ? 65536 : size;
    }
};

// ---- the database file ----------------------------------------------------------------------------

TEST_F(CorruptLibrarySweepTest, TruncatedDatabase) {
    sweepAll("truncated database", [](const std::string&) {
        std::vector<Variant> variants;
        // Mid-header, the header alone, one page, half the file, all but the last page, one byte short.
        for (const char* which : {"50 bytes", "100 bytes", "one page", "half", "all but a page", "one byte short"}) {
            variants.push_back({which, [which = std::string(which)](SweepTest& t) -> std::optional<Expect> {
                                    auto& self = static_cast<CorruptLibrarySweepTest&>(t);
                                    const fs::path db = self.databaseHostPath();
                                    const std::string bytes = readBytes(db);
                                    const std::size_t page = self.pageSize();
                                    std::size_t length = 0;
                                    if (which == "50 bytes") length = 50;
                                    if (which == "100 bytes") length = 100;
                                    if (which == "one page") length = page;
                                    if (which == "half") length = bytes.size() / 2 / page * page + page / 3;
                                    if (which == "all but a page") length = bytes.size() - page;
                                    if (which == "one byte short") length = bytes.size() - 1;
                                    writeBytes(db, bytes.substr(0, length));
                                    Expect e;
                                    // Without its first page the schema cannot be read: no list query prepares.
                                    if (length < page) e.alert = kQueryError;
                                    return e;
                                }});
        }
        return variants;
    });
}

TEST_F(CorruptLibrarySweepTest, RandomBytesOverPages) {
    sweepAll("random bytes over pages", [](const std::string&) {
        std::vector<Variant> variants;
        for (std::uint64_t seed : {1, 2, 3, 4, 5}) {
            variants.push_back({"seed " + std::to_string(seed), [seed](SweepTest& t) -> std::optional<Expect> {
                                    auto& self = static_cast<CorruptLibrarySweepTest&>(t);
                                    const fs::path db = self.databaseHostPath();
                                    std::string bytes = readBytes(db);
                                    const std::size_t page = self.pageSize();
                                    const std::size_t pages = bytes.size() / page;
                                    std::mt19937_64 random(seed);
                                    // Three runs of 8-200 bytes, each inside one page; seed 1 hits the first.
                                    for (int run = 0; run < 3; ++run) {
                                        const std::size_t p = (seed == 1 && run == 0) ? 0 : random() % pages;
                                        const std::size_t length = 8 + random() % 193;
                                        const std::size_t at = p * page + random() % (page - length);
                                        for (std::size_t i = 0; i < length; ++i)
                                            bytes[at + i] = static_cast<char>(random() & 0xFF);
                                    }
                                    writeBytes(db, bytes);
                                    Expect e;
                                    // Bytes that land where SQLite never looks leave a sound database, which
                                    // the application may go on writing; anything else is damage, also where
                                    // the operations' own reads do not reach it.
                                    e.note = self.integrity();
                                    if (e.note == "ok") e.after = After::WellFormed;
                                    return e;
                                }});
        }
        return variants;
    });
}

TEST_F(CorruptLibrarySweepTest, EmptyFileAndFolderInPlaceOfTheDatabase) {
    sweepAll("empty file or folder for the database", [](const std::string&) {
        return std::vector<Variant>{
            {"empty file",
             [](SweepTest& t) -> std::optional<Expect> {
                 writeBytes(t.databaseHostPath(), "");
                 Expect e;
                 e.alert = kQueryError;  // an empty file opens as a database without tables
                 return e;
             }},
            {"folder",
             [](SweepTest& t) -> std::optional<Expect> {
                 fs::remove(t.databaseHostPath());
                 fs::create_directory(t.databaseHostPath());
                 return Expect{};
             }},
            {"missing",
             [](SweepTest& t) -> std::optional<Expect> {
                 fs::remove(t.databaseHostPath());
                 return Expect{};
             }},
        };
    });
}

// ---- the side files -------------------------------------------------------------------------------

// Leaves the library with a write-ahead log that holds a transaction SQLite has not yet copied into the
// database, and its index, as a phone that stopped at the wrong moment leaves them.
void leaveWriteAheadLog(SweepTest& t) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(t.databaseHostPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    int off = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &off);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA wal_autocheckpoint=0; UPDATE album SET user_rating = 20; UPDATE item_extra "
                           "SET year = year + 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_TRUE(fs::exists(t.databaseHostPath().string() + "-wal"));
}

TEST_F(CorruptLibrarySweepTest, TruncatedSideFiles) {
    sweepAll("truncated -wal and -shm", [](const std::string&) {
        std::vector<Variant> variants;
        // A cut log loses its last transaction and no more: SQLite reads through it by design.
        for (const char* which : {"-wal empty", "-wal mid-header", "-wal mid-frame", "-wal one byte short",
                                  "-shm empty", "-shm mid-header"}) {
            variants.push_back({which, [which = std::string(which)](SweepTest& t) -> std::optional<Expect> {
                                    leaveWriteAheadLog(t);
                                    const bool wal = which.rfind("-wal", 0) == 0;
                                    const fs::path file = t.databaseHostPath().string() + (wal ? "-wal" : "-shm");
                                    const std::string bytes = readBytes(file);
                                    std::size_t length = 0;
                                    if (which.find("mid-header") != std::string::npos) length = 16;
                                    if (which == "-wal mid-frame") length = 32 + 24 + 1000;
                                    if (which == "-wal one byte short") length = bytes.size() - 1;
                                    writeBytes(file, bytes.substr(0, std::min(length, bytes.size())));
                                    Expect e;
                                    e.after = After::WellFormed;
                                    return e;
                                }});
        }
        return variants;
    });
}

// ---- tables, columns and values -------------------------------------------------------------------

// The tables each version's list queries read: without one, no list query prepares.
bool listsRead(const std::string& version, const std::string& table) {
    const float v = versionNumber(version);
    static const std::set<std::string> everywhere{"album",       "album_artist", "item",  "item_extra",
                                                  "item_artist", "lyrics",       "genre", "base_location"};
    if (everywhere.count(table)) return true;
    if (table == "item_playback") return v >= 7.0f;
    if (table == "artwork") return v >= 8.0f;
    if (table == "item_artwork") return v >= 8.0f && static_cast<double>(v) < 8.39;
    if (table == "best_artwork_token") return static_cast<double>(v) >= 8.39;
    return false;
}

TEST_F(CorruptLibrarySweepTest, MissingTable) {
    sweepAll("missing table", [](const std::string& version) {
        std::vector<Variant> variants;
        for (const char* table : {"album", "album_artist", "item", "item_extra", "item_artist", "lyrics", "genre",
                                  "base_location", "item_playback", "artwork_info", "artwork_data", "item_artwork",
                                  "artwork", "artwork_token", "best_artwork_token"}) {
            variants.push_back({table, [table = std::string(table), version](SweepTest& t) -> std::optional<Expect> {
                                    const auto names = t.tables();
                                    if (std::find(names.begin(), names.end(), table) == names.end())
                                        return std::nullopt;
                                    std::string error;
                                    EXPECT_TRUE(t.exec("DROP TABLE " + table, &error)) << error;
                                    Expect e;
                                    // The database itself is sound: what still can be written may be.
                                    e.after = After::WellFormed;
                                    if (listsRead(version, table)) e.alert = kQueryError;
                                    return e;
                                }});
        }
        return variants;
    });
}

TEST_F(CorruptLibrarySweepTest, MissingColumn) {
    struct Dropped {
        const char* table;
        const char* column;
        // Versions whose list queries read it (a missing one then fails them all).
        std::function<bool(float)> listed;
    };
    static const auto all = [](float) { return true; };
    static const std::vector<Dropped> dropped{
        {"album", "album", all},
        {"item_extra", "title", all},
        {"item_extra", "integrity", all},
        {"item", "media_type", all},
        {"item_extra", "artwork_cache_id", [](float v) { return v < 8.0f; }},
        {"album_artist", "artist_artwork_cache_id", [](float v) { return v >= 7.0f && v < 8.0f; }},
        {"artwork_info", "format_id", [](float) { return false; }},
        {"item_artwork", "best_artwork_token", [](float v) { return v >= 8.0f && static_cast<double>(v) < 8.39; }},
        {"artwork", "relative_path", [](float v) { return v >= 8.0f; }},
        {"best_artwork_token", "available_artwork_token", [](float v) { return static_cast<double>(v) >= 8.39; }},
        {"artwork_token", "entity_pid", [](float) { return false; }},
    };
    sweepAll("missing column", [](const std::string& version) {
        std::vector<Variant> variants;
        for (const auto& d : dropped) {
            variants.push_back(
                {std::string(d.table) + "." + d.column, [d, version](SweepTest& t) -> std::optional<Expect> {
                     const auto cols = t.columns(d.table);
                     if (std::none_of(cols.begin(), cols.end(), [&](const auto& c) { return c.name == d.column; }))
                         return std::nullopt;
                     // Indexes on the column go first; SQLite keeps no index without its column.
                     const std::string table = d.table, column = d.column;
                     bool ok = true;
                     // Index names are known only at run time: drop them one statement each.
                     sqlite3* db = nullptr;
                     sqlite3_open_v2(t.databaseHostPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
                     std::vector<std::string> indexes;
                     sqlite3_stmt* s = nullptr;
                     const std::string find = "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '" +
                                              table + "' AND sql LIKE '%" + column + "%'";
                     if (sqlite3_prepare_v2(db, find.c_str(), -1, &s, nullptr) == SQLITE_OK) {
                         while (sqlite3_step(s) == SQLITE_ROW)
                             indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
                     }
                     sqlite3_finalize(s);
                     for (const auto& index : indexes)
                         ok = ok && sqlite3_exec(db, ("DROP INDEX \"" + index + "\"").c_str(), nullptr, nullptr,
                                                 nullptr) == SQLITE_OK;
                     char* message = nullptr;
                     if (ok && sqlite3_exec(db, ("ALTER TABLE " + table + " DROP COLUMN " + column).c_str(), nullptr,
                                            nullptr, &message) != SQLITE_OK) {
                         // A column inside a UNIQUE constraint cannot be dropped: the table is made
                         // again from its other columns, as a damaged library may have it.
                         sqlite3_free(message);
                         message = nullptr;
                         std::string others;
                         for (const auto& c : cols)
                             if (c.name != column) others += (others.empty() ? "\"" : ", \"") + c.name + "\"";
                         const std::string rebuild = "CREATE TABLE rebuilt AS SELECT " + others + " FROM " + table +
                                                     "; DROP TABLE " + table + "; ALTER TABLE rebuilt RENAME TO " +
                                                     table;
                         ok = sqlite3_exec(db, rebuild.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
                     }
                     if (!ok)
                         ADD_FAILURE() << table << "." << column << ": " << (message ? message : sqlite3_errmsg(db));
                     sqlite3_free(message);
                     sqlite3_close(db);
                     Expect e;
                     e.after = After::WellFormed;
                     if (d.listed(versionNumber(version))) e.alert = kQueryError;
                     return e;
                 }});
        }
        return variants;
    });
}

// Sets the columns that pick says to a value made per row, in every table; the database stays sound.
void damageValues(SweepTest& t, const std::function<bool(const SweepTest::Column&)>& pick,
                  const std::function<void(sqlite3_stmt*, int, std::int64_t)>& bindValue, bool dropNotNull) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(t.databaseHostPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    if (dropNotNull) {
        // The library's columns are NOT NULL; a damaged one need not be.
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = replace(sql, 'NOT NULL', '') "
                               "WHERE type = 'table' AND name NOT LIKE 'sqlite_%'; PRAGMA writable_schema=OFF;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        ASSERT_EQ(sqlite3_open_v2(t.databaseHostPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& table : t.tables()) {
        std::vector<std::int64_t> rowids;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT rowid FROM \"" + table + "\"").c_str(), -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) rowids.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        for (const auto& column : t.columns(table)) {
            if (column.primaryKey || !pick(column)) continue;
            sqlite3_stmt* u = nullptr;
            const std::string sql =
                "UPDATE OR IGNORE \"" + table + "\" SET \"" + column.name + "\" = ?1 WHERE rowid = ?2";
            ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &u, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            for (auto rowid : rowids) {
                sqlite3_reset(u);
                bindValue(u, 1, rowid);
                sqlite3_bind_int64(u, 2, rowid);
                EXPECT_EQ(sqlite3_step(u), SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
            }
            sqlite3_finalize(u);
        }
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The columns that join the tables; the others hold the values the lists and the framework read.
bool isJoinKey(const SweepTest::Column& c) {
    const std::string& n = c.name;
    return (n.size() > 4 && n.compare(n.size() - 4, 4, "_pid") == 0) || n == "genre_id" || n == "base_location_id";
}

// The columns whose values decide whether a row is listed at all (local file, cloud, kind, videos).
bool isListFilter(const SweepTest::Column& c) {
    static const std::set<std::string> filters{
        "location",      "integrity",  "total_time_ms", "remote_location_id", "genius_id",
        "store_saga_id", "media_type", "artwork_type",  "entity_type",        "artwork_source_type"};
    return filters.count(c.name) > 0;
}

bool isInteger(const SweepTest::Column& c) {
    return c.type.find("INT") != std::string::npos;
}

TEST_F(CorruptLibrarySweepTest, WrongColumnTypes) {
    sweepAll("wrong column types", [](const std::string&) {
        auto text = [](sqlite3_stmt* s, int i, std::int64_t rowid) {
            const std::string value = "seven " + std::to_string(rowid);
            sqlite3_bind_text(s, i, value.c_str(), -1, SQLITE_TRANSIENT);
        };
        auto blob = [](sqlite3_stmt* s, int i, std::int64_t rowid) {
            // A NUL, bytes that are no UTF-8, and the row, so unique columns stay unique.
            std::string value{'\0', '\xff', '\xfe', '/', '.', '.'};
            value += std::to_string(rowid);
            sqlite3_bind_blob(s, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        };
        return std::vector<Variant>{
            {"text in integer columns",
             [text](SweepTest& t) -> std::optional<Expect> {
                 damageValues(
                     t, [](const auto& c) { return isInteger(c) && !isJoinKey(c); }, text, false);
                 return wellFormed();
             }},
            {"text in every integer column",
             [text](SweepTest& t) -> std::optional<Expect> {
                 damageValues(t, isInteger, text, false);
                 return wellFormed();
             }},
            {"blobs in every value column",
             [blob](SweepTest& t) -> std::optional<Expect> {
                 damageValues(
                     t, [](const auto& c) { return !isJoinKey(c); }, blob, false);
                 return wellFormed();
             }},
        };
    });
}

TEST_F(CorruptLibrarySweepTest, NullsInEveryColumn) {
    sweepAll("NULLs", [](const std::string& version) {
        auto null = [](sqlite3_stmt* s, int i, std::int64_t) { sqlite3_bind_null(s, i); };
        return std::vector<Variant>{
            {"every value column",
             [null](SweepTest& t) -> std::optional<Expect> {
                 // Also the columns the lists filter on: no row qualifies any more.
                 damageValues(
                     t, [](const auto& c) { return !isJoinKey(c); }, null, true);
                 return wellFormed();
             }},
            {"every column the lists show but the titles",
             [null, version](SweepTest& t) -> std::optional<Expect> {
                 // Rows without a title count in no section and so are not on screen.
                 static const std::set<std::string> titles{"title", "album", "album_artist", "item_artist"};
                 damageValues(
                     t, [](const auto& c) { return !isJoinKey(c) && !isListFilter(c) && !titles.count(c.name); }, null,
                     true);
                 Expect e = wellFormed();
                 // The rows have no artwork identifier left; from 8.4 on a change cannot give them one.
                 if (static_cast<double>(versionNumber(version)) >= 8.39) e.alert = kNotYetSupported;
                 return e;
             }},
            {"every column",
             [null](SweepTest& t) -> std::optional<Expect> {
                 damageValues(
                     t, [](const auto&) { return true; }, null, true);
                 return wellFormed();
             }},
        };
    });
}

// ---- permissions and locks ------------------------------------------------------------------------

TEST_F(CorruptLibrarySweepTest, ReadOnlyDatabaseAndFolder) {
    sweepAll("read-only", [](const std::string&) {
        return std::vector<Variant>{
            {"file",
             [](SweepTest& t) -> std::optional<Expect> {
                 ::chmod(t.databaseHostPath().c_str(), 0444);
                 Expect e;
                 e.unprivileged = true;
                 return e;
             }},
            {"folder",
             [](SweepTest& t) -> std::optional<Expect> {
                 ::chmod(t.databaseHostPath().parent_path().c_str(), 0555);
                 Expect e;
                 e.unprivileged = true;
                 return e;
             }},
        };
    });
}

// Holds a lock on the library from another connection on a thread of its own until released.
// Sets the product's busy timeout for its lifetime, then puts the previous one back.
class BusyTimeoutForTesting {
public:
    explicit BusyTimeoutForTesting(std::chrono::milliseconds timeout)
        : previous_(lumarc::MusicLibraryHelper::libraryBusyTimeout()) {
        lumarc::MusicLibraryHelper::setLibraryBusyTimeoutForTesting(timeout);
    }
    ~BusyTimeoutForTesting() { lumarc::MusicLibraryHelper::setLibraryBusyTimeoutForTesting(previous_); }
    BusyTimeoutForTesting(const BusyTimeoutForTesting&) = delete;
    BusyTimeoutForTesting& operator=(const BusyTimeoutForTesting&) = delete;

private:
    std::chrono::milliseconds previous_;
};

class LockHolder {
public:
    LockHolder(const fs::path& database, const std::string& sql) {
        thread_ = std::thread([this, database, sql] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            char* message = nullptr;
            const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
            {
                std::lock_guard lock(mutex_);
                error_ = ok ? "" : (message ? message : "failed");
                held_ = true;
            }
            sqlite3_free(message);
            changed_.notify_all();
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return released_; });
            lock.unlock();
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~LockHolder() { release(); }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    std::string error() {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
    std::string error_;
    std::thread thread_;
};

TEST_F(CorruptLibrarySweepTest, DatabaseLockedByAnotherConnection) {
    // Each case: the operations while the lock is held (nothing may be written, and nothing may wait
    // for the lock without end), then again once it is released (the library is sound again).
    struct Lock {
        const char* name;
        const char* sql;
    };
    const Lock locks[] = {
        {"BEGIN EXCLUSIVE", "BEGIN EXCLUSIVE"},
        // Exclusive locking mode keeps readers out of a WAL database too.
        {"exclusive locking mode", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM item"},
        {"pending write", "BEGIN IMMEDIATE; UPDATE album SET user_rating = 40"},
    };
    std::size_t cases = 0;
    for (const auto& version : versions()) {
        for (const auto& l : locks) {
            const std::string label = std::string("locked / ") + l.name + " / " + version;
            SCOPED_TRACE(label);
            prepare(version);
            if (HasFatalFailure()) return;
            ++cases;
            {
                LockHolder holder(databaseHostPath(), l.sql);
                ASSERT_EQ(holder.error(), "");
                // The lock is never released while held: each query would wait the whole busy timeout.
                BusyTimeoutForTesting shortWait(std::chrono::milliseconds(100));
                const FolderSnapshot before = snapshot();
                // Every write waits out the framework's busy timeout here: once over lightly.
                const Outcome held = runOperations(label + " (held)", true, true);
                if (HasFatalFailure()) return;
                // The holder's connection keeps its read marks in the -shm file.
                Expect untouched;
                untouched.ignoreShm = true;
                check(untouched, before, held, label);
            }
            const Outcome released = runOperations(label + " (released)", false, true);
            if (HasFatalFailure()) return;
            check(wellFormed(), {}, released, label + " (released)");
            EXPECT_EQ(released.alerts.count(kQueryError), 0u) << label;
        }
    }
    std::printf("sweep: locked database: %zu versions x %zu locks, %zu cases (each held, then released); %s\n",
                versions().size(), std::size(locks), cases, HasFailure() ? "FAILURES above" : "all survived");
}

// ---- the artwork store ----------------------------------------------------------------------------

// Every original of the artwork store (8.0 on), or every stored rendition (below 8.0, where the bytes
// live in the database), made into what damage says.
std::optional<Expect> damageArtwork(SweepTest& t, const std::string& version, const std::string& how) {
    const bool files = versionNumber(version) >= 8.0f;
    if (!files) {
        if (how == "folder for an original" || how == "folder for a copy") return std::nullopt;
        const std::string sql = how == "truncated"
                                    ? "UPDATE artwork_data SET data = substr(data, 1, length(data) / 2)"
                                    : "UPDATE artwork_data SET data = CAST(printf('%.*c', length(data), 'x') AS BLOB)";
        std::string error;
        EXPECT_TRUE(t.exec(sql, &error)) << error;
        return wellFormed();
    }
    const fs::path artwork = t.databaseHostPath().parent_path() / "Artwork";
    const fs::path originals = artwork / "Originals";
    std::size_t damaged = 0;
    std::error_code ec;
    std::vector<fs::path> targets;
    for (const auto& e : fs::recursive_directory_iterator(originals, ec))
        if (e.is_regular_file(ec)) targets.push_back(e.path());
    for (const auto& file : targets) {
        const std::string bytes = readBytes(file);
        if (how == "truncated") {
            writeBytes(file, bytes.substr(0, bytes.size() / 2));
        } else if (how == "garbage") {
            std::mt19937 random(static_cast<unsigned>(bytes.size()));
            std::string noise(bytes.size(), '\0');
            for (auto& c : noise) c = static_cast<char>(random() & 0xFF);
            writeBytes(file, noise);
        } else if (how == "folder for an original") {
            fs::remove(file, ec);
            fs::create_directory(file, ec);
            writeBytes(file / "inside", "keep me");
        } else if (how == "folder for a copy") {
            const fs::path copy = artwork / "Caches" / "96x96" / fs::relative(file, originals, ec);
            fs::remove(copy, ec);
            fs::create_directories(copy, ec);
            writeBytes(copy / "inside", "keep me");
        }
        ++damaged;
    }
    if (damaged == 0) return std::nullopt;
    return wellFormed();
}

TEST_F(CorruptLibrarySweepTest, DamagedArtworkFiles) {
    sweepAll("damaged artwork files", [](const std::string& version) {
        std::vector<Variant> variants;
        for (const char* how : {"truncated", "garbage", "folder for an original", "folder for a copy"}) {
            variants.push_back(
                {how, [how = std::string(how), version](SweepTest& t) { return damageArtwork(t, version, how); }});
        }
        return variants;
    });
    // What stood where a file should be is left as it was: the writer replaces files, never folders.
}

}  // namespace
}  // namespace sweep
