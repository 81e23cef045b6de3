#include "musiclibrary/ML3DatabaseConnection.h"

#include <cstdio>
#include <filesystem>

#include "LibraryDatabase.h"
#include "Selectors.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"
#include "foundation/Runtime.h"

namespace musiclibrary {

namespace {
constexpr int kBusyTimeoutMs = 100;
}

std::shared_ptr<ML3DatabaseConnection> ML3DatabaseConnection::initWithDatabasePath(std::string_view databasePath) {
    if (!foundation::NSClassFromString(kClassName)) return nullptr;
    if (!detail::selectorAvailable(kClassName, "initWithDatabasePath:")) {
        detail::logUnrecognizedSelector(kClassName, "initWithDatabasePath:");
        return nullptr;
    }
    return std::make_shared<ML3DatabaseConnection>(std::string(databasePath));
}

ML3DatabaseConnection::~ML3DatabaseConnection() {
    if (!db_) return;
    sqlite3_close(db_);
    // It was sound when opened; what its statements changed keeps it so.
    detail::rememberOwnWrites(host_);
}

bool ML3DatabaseConnection::respondsToSelector(std::string_view selector) const {
    return detail::selectorAvailable(kClassName, selector);
}

bool ML3DatabaseConnection::open() {
    if (db_) return true;
    auto host = foundation::DeviceRoot::resolve(path_);
    std::error_code ec;
    if (!host || !std::filesystem::is_regular_file(*host, ec)) {
        foundation::NSLog("-[ML3DatabaseConnection open]: no database at %s", path_);
        return false;
    }
    if (std::string why; !detail::databaseFileIsWhole(*host, &why)) {
        foundation::NSLog("-[ML3DatabaseConnection open]: %s is damaged: %s", path_, why);
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(host->c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        foundation::NSLog("-[ML3DatabaseConnection open]: cannot open %s: %s", path_,
                          db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite reads lazily; the schema read tells a database from any other file.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        foundation::NSLog("-[ML3DatabaseConnection open]: %s is not a usable database: %s", path_, sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    // Its statements are the caller's and may write anything: a damaged database is not handed out.
    if (!detail::soundForWriting(db, *host, "-[ML3DatabaseConnection open]")) {
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    host_ = *host;
    return true;
}

bool ML3DatabaseConnection::executeUpdate(std::string_view sql) {
    if (!db_) {
        foundation::NSLog("-[ML3DatabaseConnection executeUpdate:]: not open");
        return false;
    }
    const std::string text(sql);
    auto fail = [&]() {
        foundation::NSLog("-[ML3DatabaseConnection executeUpdate:] \"%s\" failed: %s", text, sqlite3_errmsg(db_));
        return false;
    };
    // A savepoint nests inside a transaction the caller may have begun on the raw handle.
    if (sqlite3_exec(db_, "SAVEPOINT executeUpdate", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
    const char* at = text.c_str();
    bool ok = true;
    while (ok && *at) {
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, at, -1, &s, &tail) != SQLITE_OK) {
            ok = false;
            break;
        }
        if (s) {
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            }
            ok = rc == SQLITE_DONE;
        }
        if (!ok) {
            const std::string message = sqlite3_errmsg(db_);
            sqlite3_finalize(s);
            foundation::NSLog("-[ML3DatabaseConnection executeUpdate:] \"%s\" failed: %s", text, message);
            sqlite3_exec(db_, "ROLLBACK TO executeUpdate; RELEASE executeUpdate", nullptr, nullptr, nullptr);
            return false;
        }
        sqlite3_finalize(s);
        at = tail;
    }
    if (!ok) {
        fail();
        sqlite3_exec(db_, "ROLLBACK TO executeUpdate; RELEASE executeUpdate", nullptr, nullptr, nullptr);
        return false;
    }
    if (sqlite3_exec(db_, "RELEASE executeUpdate", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail();
        sqlite3_exec(db_, "ROLLBACK TO executeUpdate; RELEASE executeUpdate", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

std::string ML3DatabaseConnection::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<ML3DatabaseConnection: %p>", static_cast<const void*>(this));
    return text;
}

}  // namespace musiclibrary
