#include "LibraryDatabase.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"

namespace musiclibrary::detail {

namespace {
// Long enough to ride out another writer's short transaction, short enough that a held lock fails
// promptly instead of freezing the main thread.
constexpr int kBusyTimeoutMs = 100;
std::uint32_t bigEndian(const unsigned char* b, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[i];
    return v;
}

}  // namespace

bool databaseFileIsWhole(const std::filesystem::path& hostPath, std::string* why) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(hostPath, ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    if (size == 0) return true;
    unsigned char header[100] = {};
    std::FILE* f = std::fopen(hostPath.c_str(), "rb");
    const std::size_t got = f ? std::fread(header, 1, sizeof header, f) : 0;
    if (f) std::fclose(f);
    if (got < sizeof header) {
        *why = "shorter than a database header";
        return false;
    }
    if (std::memcmp(header, "SQLite format 3", 16) != 0) {
        *why = "not a database";
        return false;
    }
    const std::uint32_t field = bigEndian(header + 16, 2);
    const std::uint32_t pageSize = field == 1 ? 65536 : field;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        *why = "no valid page size";
        return false;
    }
    if (size % pageSize != 0) {
        *why = "not a whole number of pages";
        return false;
    }
    // The header's page count holds only while its change counter matches the "valid for" number.
    const std::uint32_t pages = bigEndian(header + 28, 4);
    if (bigEndian(header + 24, 4) == bigEndian(header + 92, 4) &&
        static_cast<std::uintmax_t>(pages) * pageSize > size) {
        *why = "shorter than its header says";
        return false;
    }
    return true;
}

namespace {

// What a verdict of soundForWriting holds for: the database file and the content of its write-ahead
// log as they were. Every connection creates the log on opening and the last one deletes it on closing
// (after copying it into the database), so a missing log and an empty one are the same state: only a
// log with frames in it holds changes of its own.
struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileState&) const = default;
};
using DatabaseState = std::pair<FileState, FileState>;

std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

FileState fileState(const std::filesystem::path& path, bool emptyIsMissing) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (emptyIsMissing && st.st_size == 0)) return {};
    return {true, st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

DatabaseState databaseState(const std::filesystem::path& host) {
    return {fileState(host, false), fileState(host.string() + "-wal", true)};
}

std::atomic<std::uint64_t> checksRun{0};

std::mutex& verdictMutex() {
    static std::mutex m;
    return m;
}
// Host path -> the state in which the database was last found (or left) sound.
std::map<std::string, DatabaseState>& soundStates() {
    static std::map<std::string, DatabaseState> states;
    return states;
}

}  // namespace

bool soundForWriting(sqlite3* db, const std::filesystem::path& hostPath, std::string_view operation) {
    const DatabaseState state = databaseState(hostPath);
    {
        std::lock_guard lock(verdictMutex());
        const auto known = soundStates().find(hostPath.string());
        if (known != soundStates().end() && known->second == state) return true;
    }
    ++checksRun;
    sqlite3_stmt* s = nullptr;
    std::string problem;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &s, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(db);
    } else {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(s, 0);
            problem = text ? reinterpret_cast<const char*>(text) : "";
        } else {
            problem = sqlite3_errmsg(db);
        }
    }
    sqlite3_finalize(s);
    if (problem != "ok") {
        foundation::NSLog("%s: the library database is damaged, nothing is written: %s", std::string(operation),
                          problem);
        return false;
    }
    std::lock_guard lock(verdictMutex());
    soundStates()[hostPath.string()] = state;
    return true;
}

std::uint64_t integrityChecksForTesting() { return checksRun.load(); }

void rememberOwnWrites(const std::filesystem::path& hostPath) {
    const DatabaseState state = databaseState(hostPath);
    std::lock_guard lock(verdictMutex());
    soundStates()[hostPath.string()] = state;
}

std::unique_ptr<LibraryDatabase> LibraryDatabase::open(std::string_view devicePath, std::string_view operation) {
    auto host = foundation::DeviceRoot::resolve(devicePath);
    std::error_code ec;
    if (!host || !std::filesystem::is_regular_file(*host, ec)) {
        foundation::NSLog("%s: no library database at %s", std::string(operation), std::string(devicePath));
        return nullptr;
    }
    if (std::string why; !databaseFileIsWhole(*host, &why)) {
        foundation::NSLog("%s: the library database at %s is damaged: %s", std::string(operation),
                          std::string(devicePath), why);
        return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(host->c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        foundation::NSLog("%s: cannot open the library database at %s: %s", std::string(operation),
                          std::string(devicePath), db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite reads the file lazily; reading the schema now tells a foreign file from a database.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        foundation::NSLog("%s: %s is not a usable library database: %s", std::string(operation),
                          std::string(devicePath), sqlite3_errmsg(db));
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<LibraryDatabase>(new LibraryDatabase(db, *host, std::string(operation)));
}

LibraryDatabase::~LibraryDatabase() {
    if (inTransaction_) rollback();
    sqlite3_close(db_);
    // Closing copies the log into the database: the verdict follows once that is done.
    if (wrote_) rememberOwnWrites(host_);
}

void LibraryDatabase::logFailure(std::string_view what) const {
    foundation::NSLog("%s: %s: %s", operation_, std::string(what), sqlite3_errmsg(db_));
}

std::optional<Statement> LibraryDatabase::prepare(std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
        logFailure(std::string("cannot prepare \"") + std::string(sql) + "\"");
        sqlite3_finalize(s);
        return std::nullopt;
    }
    return Statement(s, this);
}

bool LibraryDatabase::execute(std::string_view sql) {
    std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        foundation::NSLog("%s: \"%s\" failed: %s", operation_, text, message ? message : sqlite3_errmsg(db_));
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool LibraryDatabase::begin() {
    if (!execute("BEGIN IMMEDIATE")) return false;
    inTransaction_ = true;
    if (!soundForWriting(db_, host_, operation_)) {
        rollback();
        return false;
    }
    return true;
}

bool LibraryDatabase::commit() {
    if (!execute("COMMIT")) {
        rollback();
        return false;
    }
    inTransaction_ = false;
    wrote_ = true;
    return true;
}

void LibraryDatabase::rollback() {
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
}

Statement& Statement::bind(int index, std::int64_t v) {
    sqlite3_bind_int64(s_, index, v);
    return *this;
}
Statement& Statement::bind(int index, std::string_view v) {
    // An empty view may have no data pointer, which SQLite would bind as NULL.
    sqlite3_bind_text(s_, index, v.data() ? v.data() : "", static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}
Statement& Statement::bindBlob(int index, const std::vector<std::uint8_t>& v) {
    sqlite3_bind_blob(s_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}
Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(s_, index);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        ok_ = false;
        db_->logFailure(std::string("\"") + sqlite3_sql(s_) + "\" failed");
    }
    return false;
}

bool Statement::run() {
    while (step()) {
    }
    return ok_;
}

void Statement::reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    ok_ = true;
}

std::string Statement::text(int column) const {
    const unsigned char* t = sqlite3_column_text(s_, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s_, column)))
             : std::string();
}

std::vector<std::uint8_t> Statement::blob(int column) const {
    const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_, column));
    const int n = sqlite3_column_bytes(s_, column);
    return b ? std::vector<std::uint8_t>(b, b + n) : std::vector<std::uint8_t>();
}

}  // namespace musiclibrary::detail
