// The file cache's object store against plain SQLite prepared statements doing the same work in one
// transaction, on the cache model (the same tables and indexes, the same comparison as collation):
//
//   1. one save of 100,000 new file records in 1,000 app records (inserting the records and saving);
//   2. the Apps list's fetch: "delvoFiles.@count > 0", sorted by appName then bundleID (both
//      localizedCaseInsensitiveCompare:), sectioned by uppercaseFirstLetterOfName, batch 20;
//   3. the first screen of a 100,000-row list: file records by fileName, sectioned by first letter,
//      batch 20: the fetch and the first 20 rows' names; with the heap the fetched list holds per row.
//
//   cache_bench [--apps N] [--files-per-app M] [--rounds R]
//
// Each figure is the median of R rounds, each on a fresh store in a temporary device root, as wall time
// and as the thread's CPU time (which a loaded machine disturbs less); the load averages are printed
// before and after. The plain connections are opened as the store opens its own (no SQLite mutex) and
// name a section only when a name's first character changes, as the store does. Goals: the save within
// 2x plain SQLite, the first screen within 20 ms, the fetched list under 200 bytes per row.

#include <malloc.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DelvoEngine/NSManagedObject+FirstLetter.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSFetchedResultsController.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "BenchStats.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using coredata::NSEntityDescription;
using coredata::Value;

// Fractional milliseconds on a monotonic clock, so a change to the system time during a round
// cannot bend a figure.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// CPU time charged to the calling thread alone; work done on another thread would show in the wall
// figure but not here. A single reading means nothing by itself, only the difference of two.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A timed stretch: wall and CPU milliseconds.
struct Times {
    double wall = 0, cpu = 0;
};
// Timing starts at construction, so where a Stopwatch is declared decides what is measured: the
// methods below declare it after opening their store or connection. elapsed() stops nothing and
// can be read again.
class Stopwatch {
public:
    Stopwatch() : wall_(Clock::now()), cpu_(threadCpuMs()) {}
    Times elapsed() const { return {msSince(wall_), threadCpuMs() - cpu_}; }

private:
    Clock::time_point wall_;
    double cpu_;
};

using benchsupport::median;

// Ten words are used in turn and the number keeps each name distinct: 3 gives "Zed 3", 13 gives
// "Zed 13". Mixed case, a digit and two non-ASCII initials exercise the collation and both
// branches of firstLetter. The literal before "cho" is split because c is a hex digit and would
// otherwise be read as part of the escape.
std::string appName(int i) {
    static const char* words[] = {"Beat", "alpha", "\xC3\x9F" "tune", "Zed", "3D", "echo", "Mix", "\xC3\x89" "cho", "radio", "Tape"};
    return foundation::NSString::stringWithFormat("%@ %i", words[i % 10], i);
}
// 7919 shares no factor with 1000, so any 1000 consecutive indexes reach each of the 1000 app
// names once and neighbouring records land far apart in sort order. For i = 1 the remainder is
// 919, giving "Tape 919 track 1.mp3". The default run's largest index, 99,999, makes a product of
// 791,892,081, which fits a 32-bit int.
std::string fileName(int i) { return foundation::NSString::stringWithFormat("%@ track %i.mp3", appName(i * 7919 % 1000), i); }

// The section key as the engine makes it: the first character upper-cased (ASCII without ICU).
std::string firstLetter(std::string_view s) {
    if (s.empty()) return {};
    const unsigned char c = static_cast<unsigned char>(s[0]);
    // Only a to z change here; digits, punctuation and capitals are their own key, so "3D 4" goes
    // under "3".
    if (c < 0x80) return std::string(1, static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    // A lead byte takes its UTF-8 continuation bytes (10xxxxxx) along, so the whole character is
    // upper-cased and not a fragment of it. Upper-casing can lengthen a character, as sharp s
    // becomes SS in full Unicode mapping, hence the cut back to one.
    std::size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return foundation::NSString::substringToIndex(foundation::NSString::uppercaseString(s.substr(0, n)), 1);
}

// The view points into memory owned by SQLite and dies at the next step, reset or finalize of the
// statement, so callers copy what they keep. The text is asked for before the byte count so that
// the count belongs to the UTF-8 form. SQL NULL becomes an empty view.
std::string_view columnText(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string_view();
}

// Section runs by first letter, named once per change of a name's first character.
struct Sections {
    // A counter for callers that keep no row number of their own; add() does not touch it.
    std::size_t rows = 0;
    // Each entry is the index of a section's first row and its key; a section ends where the next
    // entry starts.
    std::vector<std::pair<std::size_t, std::string>> runs;
    // An owned copy, since the name passed to add() is gone once the statement steps on.
    std::string lastFirst;
    void add(std::size_t row, std::string_view name) {
        std::size_t n = name.empty() ? 0 : 1;
        while (n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) ++n;
        const std::string_view first = name.substr(0, n);
        // The test for empty runs lets the first row through even when its name is empty and so
        // equals the initial lastFirst.
        if (!runs.empty() && first == lastFirst) return;
        lastFirst.assign(first);
        auto key = firstLetter(name);
        // Different first characters can share a key, so the key is compared as well. "alpha 1",
        // "Alpha 11", "Beat 0" give (0, "A") and (2, "B"): the second row is named anew but opens
        // no section.
        if (runs.empty() || runs.back().second != key) runs.emplace_back(row, std::move(key));
    }
};

// Each vector gets one entry per round.
struct Figures {
    std::vector<Times> saveStore, savePlain, appsStore, appsPlain, screenStore, screenPlain;
    std::vector<double> bytesPerRow;
};

// One round's directory, model and measurements. saveThroughStore() has to run before the four
// list methods, which read the store.sqldata it fills; saveThroughSQLite() works on a separate
// file and leaves that one alone.
class Round {
public:
    Round(int apps, int perApp) : apps_(apps), perApp_(perApp) {
        // The process id keeps concurrent runs apart; anything left under the same name is removed
        // first, so a round cannot start on old rows.
        root_ = fs::temp_directory_path() / ("cache-bench-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "store");
        fs::copy(fs::path(LUMARC_APP_BUNDLE) / "DelvoDataModel.momd", root_ / "DelvoDataModel.momd", fs::copy_options::recursive);
        // The root is set before the model loads because the URLs used here, such as
        // "/DelvoDataModel.momd" and "/store/...", are paths inside it.
        foundation::DeviceRoot::setCurrent(root_);
        model_ = coredata::NSManagedObjectModel::initWithContentsOfURL(foundation::NSURL::fileURLWithPath("/DelvoDataModel.momd"));
        if (!model_) {
            std::fprintf(stderr, "cache_bench: no model in %s\n", LUMARC_APP_BUNDLE);
            std::exit(1);
        }
    }
    // The device root is released before its directory is deleted. As main declares the Round
    // inside its loop, this happens at the end of each round.
    ~Round() {
        foundation::DeviceRoot::clearCurrent();
        fs::remove_all(root_);
    }

    // Builds a new coordinator and context for each call, so a list measurement does not start
    // with the objects the save left in its own context.
    std::shared_ptr<coredata::NSManagedObjectContext> open(const char* name) {
        auto c = std::make_shared<coredata::NSPersistentStoreCoordinator>(model_);
        std::optional<foundation::NSError> error;
        if (!c->addPersistentStoreWithTypeConfigurationURLOptionsError(coredata::NSSQLiteStoreType, std::nullopt,
                                                                        foundation::NSURL::fileURLWithPath(std::string("/store/") + name), {},
                                                                        &error)) {
            std::fprintf(stderr, "cache_bench: %s\n", error->description().c_str());
            std::exit(1);
        }
        auto ctx = coredata::NSManagedObjectContext::init();
        ctx->setPersistentStoreCoordinator(c);
        return ctx;
    }

    Times saveThroughStore() {
        // Opening, which also creates the file and its tables, stays outside the timed stretch.
        auto ctx = open("store.sqldata");
        Stopwatch t;
        int n = 0;
        for (int a = 0; a < apps_; ++a) {
            auto app = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", ctx);
            app->setValueForKey(appName(a), "appName");
            app->setValueForKey(foundation::NSString::stringWithFormat("com.bench.app%i", a), "bundleID");
            // n runs on across apps, so file names are numbered through the whole store and match
            // the ones saveThroughSQLite() makes.
            for (int f = 0; f < perApp_; ++f, ++n) {
                auto file = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioFile", ctx);
                file->setValueForKey(fileName(n), "fileName");
                file->setValueForKey("Documents/Music", "fileRelativePath");
                file->setValueForKey(2, "locationType");
                // This link is what the Apps list's count predicate depends on: an app without
                // files would be left out of that list.
                file->setValueForKey(app, "delvoApp");
            }
        }
        std::optional<foundation::NSError> error;
        if (!ctx->save(&error)) {
            std::fprintf(stderr, "cache_bench: save: %s\n", error->description().c_str());
            std::exit(1);
        }
        // Read before the context and its objects are destroyed, so tearing them down is not part
        // of the figure.
        return t.elapsed();
    }

    // The same rows through prepared statements in one transaction, into an empty store of the same
    // schema, with the same comparison as collation.
    Times saveThroughSQLite() {
        open("plain.sqldata");  // the schema
        sqlite3* db = openPlain("plain.sqldata");
        Stopwatch t;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // Z_ENT holds the model's entity number. It is looked up and not written as a constant, so
        // the rows stay right if the model's numbering changes.
        const int appEnt = model_->entityNamed("AudioApp")->entityNumber();
        const int fileEnt = model_->entityNamed("AudioFile")->entityNumber();
        sqlite3_stmt *app = nullptr, *file = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO ZAUDIOAPP (Z_PK, Z_ENT, ZAPPNAME, ZBUNDLEID, ZSEARCHCOMPLETE, ZFOUNDINSEARCH) VALUES (?, ?, ?, ?, 0, 1)", -1, &app, nullptr);
        // Audio file rows live in ZGENERICAUDIOFILE and are told apart by Z_ENT, which is why the
        // list queries filter on it. The literal 2 is the locationType the store's records get.
        sqlite3_prepare_v2(db, "INSERT INTO ZGENERICAUDIOFILE (Z_PK, Z_ENT, ZFILENAME, ZDELVOAPP, ZDELVOAPP_ENT, ZFILERELATIVEPATH, ZLOCATIONTYPE) VALUES (?, ?, ?, ?, ?, ?, 2)", -1, &file, nullptr);
        int n = 0;
        for (int a = 0; a < apps_; ++a) {
            const std::string name = appName(a), id = foundation::NSString::stringWithFormat("com.bench.app%i", a);
            // Keys count from 1 and the files refer to them. With 100 files per app, a = 2 and f =
            // 5 give n = 205: file key 206, pointing to app key 3.
            sqlite3_bind_int(app, 1, a + 1);
            sqlite3_bind_int(app, 2, appEnt);
            sqlite3_bind_text(app, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(app, 4, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(app);
            // A statement must be reset before it is bound and stepped again.
            sqlite3_reset(app);
            for (int f = 0; f < perApp_; ++f, ++n) {
                const std::string fn = fileName(n);
                sqlite3_bind_int(file, 1, n + 1);
                sqlite3_bind_int(file, 2, fileEnt);
                sqlite3_bind_text(file, 3, fn.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(file, 4, a + 1);
                sqlite3_bind_int(file, 5, appEnt);
                // The literal lives as long as the program, so SQLite may keep the pointer instead
                // of copying the text.
                sqlite3_bind_text(file, 6, "Documents/Music", -1, SQLITE_STATIC);
                sqlite3_step(file);
                sqlite3_reset(file);
            }
        }
        sqlite3_finalize(app);
        sqlite3_finalize(file);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Taken after COMMIT, so the cost of writing the transaction is included, as it is in the
        // store's save().
        Times ms = t.elapsed();
        sqlite3_close(db);
        return ms;
    }

    Times appsListThroughStore() {
        auto ctx = open("store.sqldata");
        Stopwatch t;
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("AudioApp", ctx));
        request->setFetchBatchSize(20);
        request->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
        request->setSortDescriptors({coredata::NSSortDescriptor::initWithKeyAscendingSelector("appName", true, "localizedCaseInsensitiveCompare:"),
                                     coredata::NSSortDescriptor::initWithKeyAscendingSelector("bundleID", true, "localizedCaseInsensitiveCompare:")});
        auto frc = coredata::NSFetchedResultsController::initWithFetchRequestManagedObjectContextSectionNameKeyPathCacheName(
            request, ctx, std::string("uppercaseFirstLetterOfName"), std::nullopt);
        std::optional<foundation::NSError> error;
        // Every app must come back, which holds as long as each one was given at least one file.
        if (!frc->performFetch(&error) || frc->fetchedObjects().count() != static_cast<std::size_t>(apps_)) std::exit(1);
        // The first screen's rows, as the list shows them.
        for (std::size_t i = 0; i < 20 && i < frc->fetchedObjects().count(); ++i) (void)frc->fetchedObjects().objectAtIndex(i)->valueForKey("appName");
        return t.elapsed();
    }

    Times appsListThroughSQLite() {
        sqlite3* db = openPlain("store.sqldata");
        Stopwatch t;
        sqlite3_stmt* st = nullptr;
        // The subquery is the SQL form of the count predicate, run for each app row; the collation
        // on both sort keys stands for the two sort descriptors.
        sqlite3_prepare_v2(db,
                           "SELECT t0.Z_PK, t0.ZAPPNAME FROM ZAUDIOAPP t0 WHERE (SELECT COUNT(*) FROM ZGENERICAUDIOFILE t1 WHERE "
                           "t1.ZDELVOAPP = t0.Z_PK AND t1.Z_ENT = ?) > 0 ORDER BY t0.ZAPPNAME COLLATE NSLOCALIZEDCI, t0.ZBUNDLEID COLLATE "
                           "NSLOCALIZEDCI",
                           -1, &st, nullptr);
        sqlite3_bind_int(st, 1, model_->entityNamed("AudioFile")->entityNumber());
        Sections sections;
        while (sqlite3_step(st) == SQLITE_ROW) sections.add(sections.rows++, columnText(st, 1));
        sqlite3_finalize(st);
        Times ms = t.elapsed();
        sqlite3_close(db);
        return ms;
    }

    Times firstScreenThroughStore(double* bytesPerRow) {
        auto ctx = open("store.sqldata");
        // Taken after the store is open, so the difference covers the request, the controller, its
        // results and whatever the context loaded for them, less anything freed meanwhile.
        auto before = mallinfo2().uordblks;
        Stopwatch t;
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext("AudioFile", ctx));
        request->setFetchBatchSize(20);
        request->setSortDescriptors({coredata::NSSortDescriptor::initWithKeyAscendingSelector("fileName", true, "localizedCaseInsensitiveCompare:")});
        auto frc = coredata::NSFetchedResultsController::initWithFetchRequestManagedObjectContextSectionNameKeyPathCacheName(
            request, ctx, std::string("uppercaseFirstLetterOfName"), std::nullopt);
        std::optional<foundation::NSError> error;
        if (!frc->performFetch(&error)) std::exit(1);
        std::size_t chars = 0;
        // Needs at least 20 file records. Reading the names forces the first batch's values to be
        // loaded within the timed stretch.
        for (std::size_t i = 0; i < 20; ++i) chars += frc->fetchedObjects().objectAtIndex(i)->valueForKey("fileName").asString()->size();
        Times ms = t.elapsed();
        // Measured while the controller is still alive and after the time is read, so the heap
        // query does not count towards the screen's time.
        auto after = mallinfo2().uordblks;
        *bytesPerRow = static_cast<double>(after - before) / static_cast<double>(frc->fetchedObjects().count());
        if (!chars || frc->sections().empty()) std::exit(1);
        return ms;
    }

    Times firstScreenThroughSQLite() {
        sqlite3* db = openPlain("store.sqldata");
        Stopwatch t;
        sqlite3_stmt* st = nullptr;
        // No LIMIT: the sections and the row keys need the whole sorted list, though only 20 names
        // are kept.
        sqlite3_prepare_v2(db, "SELECT Z_PK, ZFILENAME FROM ZGENERICAUDIOFILE WHERE Z_ENT = ? ORDER BY ZFILENAME COLLATE NSLOCALIZEDCI", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, model_->entityNamed("AudioFile")->entityNumber());
        std::vector<std::int64_t> keys;
        Sections sections;
        std::vector<std::string> screen;
        while (sqlite3_step(st) == SQLITE_ROW) {
            keys.push_back(sqlite3_column_int64(st, 0));
            const std::string_view name = columnText(st, 1);
            // The key was pushed just before, so size minus one is this row's index from 0.
            sections.add(keys.size() - 1, name);
            if (screen.size() < 20) screen.emplace_back(name);
        }
        sqlite3_finalize(st);
        Times ms = t.elapsed();
        sqlite3_close(db);
        return ms;
    }

private:
    // SQLite passes byte lengths and text that need not end in a NUL, so views are built from
    // both. It looks only at the sign of the result. The function is static to fit a C callback.
    static int collate(void*, int na, const void* a, int nb, const void* b) {
        return static_cast<int>(foundation::NSString::localizedCaseInsensitiveCompare(
            std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
            std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb))));
    }
    // The file must already exist, as no create flag is given. The caller closes the connection
    // after finalizing its statements.
    sqlite3* openPlain(const char* name) {
        sqlite3* db = nullptr;
        sqlite3_open_v2((root_ / "store" / name).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        // Collations belong to a connection, so each new one needs this before it prepares a
        // statement that names NSLOCALIZEDCI.
        sqlite3_create_collation(db, "NSLOCALIZEDCI", SQLITE_UTF8, nullptr, collate);
        return db;
    }

    int apps_, perApp_;
    fs::path root_;
    std::shared_ptr<coredata::NSManagedObjectModel> model_;
};

// The 1, 5 and 15 minute load averages.
std::string loadAverages() {
    double l[3] = {0, 0, 0};
    // getloadavg returns how many samples it filled in; fewer than three are not reported.
    if (getloadavg(l, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", l[0], l[1], l[2]);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int apps = 1000, perApp = 100, rounds = 3;
    // Options are read in pairs: an unknown name is skipped with its value, and a last argument
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--apps")) apps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--files-per-app")) perApp = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    delvo::registerCacheRecords();
    const std::string loadBefore = loadAverages();
    Figures f;
    for (int r = 0; r < rounds; ++r) {
        Round round(apps, perApp);
        // Store and plain runs alternate within a round, so slow drift in the machine's load falls
        // on both sides.
        f.saveStore.push_back(round.saveThroughStore());
        f.savePlain.push_back(round.saveThroughSQLite());
        f.appsStore.push_back(round.appsListThroughStore());
        f.appsPlain.push_back(round.appsListThroughSQLite());
        double perRow = 0;
        f.screenStore.push_back(round.firstScreenThroughStore(&perRow));
        f.bytesPerRow.push_back(perRow);
        f.screenPlain.push_back(round.firstScreenThroughSQLite());
    }
    auto line = [](const char* what, const std::vector<Times>& store, const std::vector<Times>& plain) {
        // The member pointer selects wall or cpu. Each column has its own median, so the two may
        // come from different rounds, and the ratio is that of the medians: store 300, 330, 310
        // and plain 200, 150, 160 give 310 / 160 = 1.94.
        auto med = [](const std::vector<Times>& v, double Times::*field) {
            std::vector<double> x;
            for (const auto& t : v) x.push_back(t.*field);
            return median(x);
        };
        const double s = med(store, &Times::wall), p = med(plain, &Times::wall);
        const double sc = med(store, &Times::cpu), pc = med(plain, &Times::cpu);
        std::printf("%-44s %8.1f ms (cpu %8.1f)  plain SQLite %8.1f ms (cpu %8.1f)  ratio %.2f (cpu %.2f)\n", what, s, sc, p, pc, s / p, sc / pc);
    };
    std::printf("cache_bench: %d apps, %d files each, median of %d rounds; load %s before, %s after\n", apps, perApp, rounds,
                loadBefore.c_str(), loadAverages().c_str());
    line("save of the new records (insert + save)", f.saveStore, f.savePlain);
    line("Apps list fetch (count > 0, 2 sorts, sections)", f.appsStore, f.appsPlain);
    line("first screen of the file list (batch 20)", f.screenStore, f.screenPlain);
    std::printf("%-44s %8.1f bytes per row\n", "fetched list's heap", median(f.bytesPerRow));
    return 0;
}
