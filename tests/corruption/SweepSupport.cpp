/*
 * Builds a small music library on a simulated device, drives the app's song, album and artist
 * lists over it, and gives the caller ways to damage the database and judge the result. A test
 * prepares the fixture first, which keeps a good copy of each list, then alters the files and runs
 * the operations, which record rows, alerts, changes and deletions in an Outcome. Snapshots taken
 * before and after are compared file by file, and SQLite is asked separately whether the database
 * is still sound. The fixture, its run loop and some process-wide singletons are shared by these
 * steps, so the order of calls matters.
 */
#include "SweepSupport.h"

#include <sqlite3.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "DelvoEngine/AboutViewController.h"
#include "ads/AdBannerController.h"
#include "app/LumarcAppDelegate.h"
#include "app/MusicLibraryHelper.h"
#include "support/AppBundle.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplication.h"
#include "ui/UIApplicationMain.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"

namespace sweep {

using lumarc::MediaLibraryDatabaseEntry;
using lumarc::MusicLibraryHelper;
using lumarc::ViewController;
using ui::NSIndexPath;

const std::vector<std::string>& versions() {
    // 6.x single insert; 7.x nine inserts; 8.0-8.3 imports and the delayed update; 8.4 file writes and
    // the token call; 9.x file writes and the two DELETE statements.
    static const std::vector<std::string> all{"6.1", "7.1", "8.0", "8.3", "8.4", "9.0", "9.3"};
    return all;
}

// The sweep makes and removes some hundreds of devices; on a disk that discards freed blocks at once,
// removing them takes longer than everything else together. Memory-backed scratch space, where there is
// some and nothing else was asked for.
namespace {
// Runs during static initialisation, so TMPDIR is set before main starts. A TMPDIR that is already
// in the environment wins, and the directory must be both present and writable; otherwise nothing
// is changed.
const bool kScratchInMemory = [] {
    std::error_code ec;
    if (std::getenv("TMPDIR") || !fs::is_directory("/dev/shm", ec) || ::access("/dev/shm", W_OK) != 0) return false;
    return ::setenv("TMPDIR", "/dev/shm", 0) == 0;
}();
}  // namespace

// ---- files ----------------------------------------------------------------------------------------

std::string readBytes(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, the same as a file of zero length.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::string describe(const std::string& bytes) {
    // FNV-1a: enough to tell two versions of a file apart in a message.
    std::uint64_t h = 1469598103934665603ull;
    // The loop variable is unsigned so that a byte such as 0xFF enters as 255. As a signed char it
    // would be sign-extended and flip the upper bits of the hash too.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    // The longest text is 20 digits of size, 12 characters of wording and 16 hex digits, 48 in
    // all, so 64 leaves room for the terminator.
    char text[64];
    std::snprintf(text, sizeof text, "%zu bytes, fnv %016llx", bytes.size(), static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

// Walks the sorted union of both name sets, so files present on one side are reported as well as
// changed ones. An empty result means no difference worth reporting. With ignoreShm set, changed
// or vanished "-shm" files are passed over too; new ones are skipped in either case.
std::string difference(const FolderSnapshot& before, const FolderSnapshot& after, bool ignoreShm) {
    std::ostringstream out;
    std::set<std::string> names;
    for (const auto& [name, bytes] : before) names.insert(name);
    for (const auto& [name, bytes] : after) names.insert(name);
    for (const auto& name : names) {
        if (ignoreShm && name.size() > 4 && name.compare(name.size() - 4, 4, "-shm") == 0) continue;
        const auto b = before.find(name), a = after.find(name);
        if (b == before.end()) {
            // Reading a WAL database that nobody may write leaves an empty log and its index behind:
            // they hold nothing of the database.
            const bool emptyLog = name.size() > 4 && name.compare(name.size() - 4, 4, "-wal") == 0 && a->second.empty();
            // The size test comes first because size() - 4 would wrap around for shorter names and
            // make compare throw.
            const bool index = name.size() > 4 && name.compare(name.size() - 4, 4, "-shm") == 0;
            if (emptyLog || index) continue;
            out << name << ": appeared (" << describe(a->second) << ")\n";
        } else if (a == after.end()) {
            out << name << ": disappeared\n";
        } else if (a->second != b->second) {
            out << name << ": " << describe(b->second) << " -> " << describe(a->second) << "\n";
        }
    }
    return out.str();
}

// ---- watchdog -------------------------------------------------------------------------------------

struct Watchdog::State {
    std::mutex mutex;
    std::condition_variable dismissed;
    bool done = false;
    std::thread thread;
};

// The thread gets a raw pointer to the State, which stays valid because the destructor joins the
// thread before the unique_ptr releases it.
Watchdog::Watchdog(std::string what, std::chrono::seconds limit) : state_(std::make_unique<State>()) {
    State* s = state_.get();
    s->thread = std::thread([s, what = std::move(what), limit] {
        std::unique_lock lock(s->mutex);
        // The predicate covers both a spurious wake-up and a dismissal that comes before the
        // thread starts waiting. The result is false only when the limit has passed and done is
        // still unset.
        if (!s->dismissed.wait_for(lock, limit, [s] { return s->done; })) {
            std::fprintf(stderr, "sweep: %s did not finish within %lld s: a hang\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            // A stuck thread cannot be unwound from here, so the whole process is ended, and
            // stderr is flushed first to keep the message.
            std::abort();
        }
    });
}

Watchdog::~Watchdog() {
    {
        // Setting done under the mutex prevents a lost wake-up between the waiter's check and its
        // sleep. The lock must be released before join, since the waiter needs the mutex to return
        // from its wait.
        std::lock_guard lock(state_->mutex);
        state_->done = true;
    }
    state_->dismissed.notify_all();
    state_->thread.join();
}

// ---- the fixture ----------------------------------------------------------------------------------

SweepTest::~SweepTest() {
    // These settings belong to the process, not to the fixture, and would otherwise carry over
    // into the next test.
    ads::AdBannerController::resetSharedManager();
    ads::AdBannerController::setAdUnitID(std::nullopt);
    delvo::AboutViewController::setProductHooks(nullptr);
}

void SweepTest::prepare(const std::string& version) {
    kept_.clear();
    auto options = optionsFor(version);
    // Small: the damage, not the size, is what is swept. Still every kind of row the lists show.
    options.songCount = 14;
    options.albumCount = 4;
    useList(version, MusicLibraryHelper::kSongs, options);
    installAppDelegate();
    for (std::int32_t type : {MusicLibraryHelper::kSongs, MusicLibraryHelper::kAlbums, MusicLibraryHelper::kArtists}) {
        // Songs is already on screen after useList, so only the other two lists need showing. Each
        // list must be the current one when keep is called, because keep reads from the view
        // controller.
        if (type != MusicLibraryHelper::kSongs) show(type);
        keep(type);
    }
}

void SweepTest::keep(std::int32_t type) {
    kept_[type] = KeptList{vc().mediaLibraryDatabaseItems(), vc().indexDictionary()};
}

// Puts the kept rows into whichever list is on screen, so the caller must have shown the same type
// first. Rows and section index are both replaced before the reload, so the table never draws one
// against the other's old state. A type that was not kept leaves the list as it is.
void SweepTest::restore(std::int32_t type) {
    const auto found = kept_.find(type);
    if (found == kept_.end()) return;
    vc().setMediaLibraryDatabaseItems(found->second.items);
    vc().setIndexDictionary(found->second.sections);
    table().reloadData();
}

// Dismisses alerts one at a time and runs the loop after each, since closing one may bring up the
// next. The bound turns an endless chain into a test failure: it is reported once 100 alerts have
// been dismissed without an empty check in between. An alert without a message is recorded as an
// empty string.
void SweepTest::drainAlerts(Outcome& outcome) {
    for (int i = 0; i < 100; ++i) {
        auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
        if (!alert) return;
        outcome.alerts.insert(alert->message().value_or(""));
        alert->dismissWithClickedButtonIndexAnimated(0, false);
        loop_.runUntilIdle();
    }
    ADD_FAILURE() << "alerts keep coming";
}

void SweepTest::drawCells() {
    // The cells are discarded; asking for them makes the controller read each row's data, and the
    // loop then runs whatever work that queued.
    for (const auto& ip : allRows()) (void)vc().tableViewCellForRowAtIndexPath(table(), ip);
    loop_.runUntilIdle();
}

// Selects a row (one with artwork of its own when there is one), changes its artwork as the picker
// path does, lets the delayed source-type update run, then deletes the artwork of a row.
void SweepTest::changeAndDelete(Outcome& outcome, const std::function<void()>& restoreRows, bool drawAfter) {
    // Prefers a row with both a cache id and an artwork path, then one with a cache id alone, then
    // the first row. An empty list gives nullopt, and the caller stops there.
    auto pick = [this]() -> std::optional<NSIndexPath> {
        const auto withArtwork = rowWhere([](const MediaLibraryDatabaseEntry& e) {
            return !ViewController::artworkCacheIdIsEmpty(e.artworkCacheID()) && e.artworkPath().value_or("") != "";
        });
        if (withArtwork) return withArtwork;
        const auto withId = rowWhere([](const MediaLibraryDatabaseEntry& e) {
            return !ViewController::artworkCacheIdIsEmpty(e.artworkCacheID());
        });
        if (withId) return withId;
        const auto rows = allRows();
        if (rows.empty()) return std::nullopt;
        return rows.front();
    };
    restoreRows();
    auto row = pick();
    if (!row) return;
    select({*row});
    (void)vc().changeAlbumArtToImage(testImage(24, 16));
    ++outcome.changes;
    drainAlerts(outcome);
    // 2.5 s passes the 2.0 s delay with half a second to spare, so the update lands before the
    // deletion begins.
    loop_.advanceBySeconds(2.5);  // the 8.0 source-type update, 2.0 s after its import
    loop_.runUntilIdle();
    drainAlerts(outcome);

    // The change may have altered the list, so rows are restored and picked afresh instead of
    // reusing the earlier index path.
    restoreRows();
    row = pick();
    if (!row) return;
    select({*row});
    vc().deleteAlbumArt();
    ++outcome.deletions;
    drainAlerts(outcome);
    if (drawAfter) drawCells();
}

// ASSERT_TRUE returns from this function alone, so after a failed launch runOperations still goes
// on to the lists.
void SweepTest::startApplication(Outcome& outcome) {
    testsupport::installAppBundle(*device_);
    lumarc::registerLumarcAppDelegate();
    auto app = ui::UIApplicationLaunch(lumarc::kLumarcAppDelegateClassName);
    ASSERT_TRUE(app) << "the application did not start";
    loop_.runUntilIdle();
    drainAlerts(outcome);
    // The start-up's own screens go with the application; the lists below are the fixture's.
    ui::UIApplication::resetSharedApplication();
    ads::AdBannerController::resetSharedManager();
    installAppDelegate();
}

// A full run makes two passes per list, one on the rows as listed and one on the kept rows: three
// lists give at most 6 changes and 6 deletions. A light run shows and draws all three lists but
// makes one pass, on Albums, using the kept rows only if none are listed. The watchdog is a local,
// so its limit of 60 s covers the start-up and all the lists together.
Outcome SweepTest::runOperations(const std::string& label, bool startApp, bool lightly) {
    Outcome outcome;
    Watchdog watchdog(label, std::chrono::seconds(60));
    if (startApp) startApplication(outcome);
    // In the order of the tabs: Songs (shown at start), Albums, Artists.
    for (std::int32_t type : {MusicLibraryHelper::kSongs, MusicLibraryHelper::kAlbums, MusicLibraryHelper::kArtists}) {
        show(type);
        drainAlerts(outcome);
        outcome.listedRows += allRows().size();
        drawCells();
        // The rows the damaged library lists, then the rows listed before the damage.
        const bool listed = !allRows().empty();
        if (lightly && type != MusicLibraryHelper::kAlbums) continue;
        if (!lightly || listed)
            changeAndDelete(
                outcome, [] {}, !lightly);
        if (!lightly || !listed)
            changeAndDelete(
                outcome, [this, type] { restore(type); }, !lightly);
    }
    return outcome;
}

FolderSnapshot SweepTest::snapshot() const {
    FolderSnapshot files;
    const fs::path database = databaseHostPath();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(database.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // Matching by prefix takes in the database and side files named after it, such as "-wal"
        // and "-shm".
        if (name.rfind(database.filename().string(), 0) != 0) continue;
        // A folder standing where a file is expected is flattened into text, so difference can
        // compare it like any other content.
        if (entry.is_directory(ec)) {
            std::string listing = "<folder>";
            for (const auto& inner : fs::recursive_directory_iterator(entry.path(), ec))
                listing += "\n" + fs::relative(inner.path(), entry.path(), ec).string() + " " + readBytes(inner.path());
            files[name] = listing;
        } else {
            files[name] = readBytes(entry.path());
        }
    }
    return files;
}

namespace {

// A connection that leaves the file alone: immutable, so SQLite neither locks nor makes side files.
sqlite3* openUntouched(const fs::path& path) {
    // On failure SQLite may still hand back a handle, which has to be closed. As an immutable file
    // is read without its log, anything still held in a "-wal" file is not seen through this
    // connection.
    sqlite3* db = nullptr;
    const std::string uri = "file:" + path.string() + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

// Returns "ok" for a sound database, as integrity_check does; otherwise the problems are joined,
// so rows "a" and "b" become "a; b".
std::string SweepTest::integrity() const {
    std::error_code ec;
    if (!fs::is_regular_file(databaseHostPath(), ec)) return "no database file";
    // Side files hold part of the database: read it through SQLite's own recovery, on a copy.
    testsupport::TempFolder scratch;
    // The "-shm" index is not copied, because SQLite rebuilds it from the log.
    for (const char* suffix : {"", "-wal"}) {
        const fs::path from = databaseHostPath().string() + suffix;
        if (fs::exists(from, ec)) fs::copy_file(from, scratch.path() / (std::string("db") + suffix), ec);
    }
    sqlite3* db = nullptr;
    std::string result;
    // Without the CREATE flag, a main file that failed to copy is reported as unopenable instead
    // of passing the check as a new, empty database.
    if (sqlite3_open_v2((scratch.path() / "db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        result = std::string("cannot open: ") + sqlite3_errmsg(db);
    } else {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) != SQLITE_OK) {
            result = sqlite3_errmsg(db);
        } else {
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                if (!result.empty()) result += "; ";
                result += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            }
            // Damage can stop the check midway, so an error is added after the rows already
            // gathered.
            if (rc != SQLITE_DONE) result += std::string(result.empty() ? "" : "; ") + sqlite3_errmsg(db);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return result;
}

// Works on the device's real database and does not create a missing one. The error text is set
// only on failure, and must be read before the close because sqlite3_errmsg belongs to the
// connection.
bool SweepTest::exec(const std::string& sql, std::string* error) const {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(databaseHostPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    char* message = nullptr;
    if (ok) ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok && error) *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}

// Reads without touching the file, so it can be used between snapshots. A database that cannot be
// read gives an empty list, just like one without tables.
std::vector<std::string> SweepTest::tables() const {
    std::vector<std::string> names;
    sqlite3* db = openUntouched(databaseHostPath());
    sqlite3_stmt* s = nullptr;
    if (db && sqlite3_prepare_v2(db,
                                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                 "ORDER BY name",
                                 -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return names;
}

std::vector<SweepTest::Column> SweepTest::columns(const std::string& table) const {
    std::vector<Column> result;
    sqlite3* db = openUntouched(databaseHostPath());
    sqlite3_stmt* s = nullptr;
    if (db && sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info(?)", -1, &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
            // pk is the column's 1-based place in the primary key, or 0 outside it: a key over two
            // columns gives 1 and 2, and both count as key columns.
            result.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), sqlite3_column_int(s, 2) > 0});
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return result;
}

}  // namespace sweep
