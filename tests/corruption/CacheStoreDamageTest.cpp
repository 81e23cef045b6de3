// Damaged file caches: a small cache store (three apps with two files each) broken in one way, then
// opened as the engine opens its cache (the Apps list's helper over the caches folder, its first query,
// then the search's copy saving a new app record), under a real-time watchdog. Where the store cannot
// be added, the cache alert comes 2.0 s later and an empty store takes its place; otherwise the store
// opens with what it still holds, or (a folder in its place) stays absent with a logged error. Never
// is anything outside the caches folder touched: the rest of the device root and a canary folder
// beside it stay byte for byte.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DelvoEngine/CoreDataHelper.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "SweepSupport.h"
#include "coredata/NSManagedObjectModel.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"
#include "support/AppBundle.h"
#include "support/MountedFolder.h"
#include "support/TempFolder.h"
#include "support/TestDeviceRoot.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UIApplication.h"
#include "ui/UIScreen.h"
#include "ui/UIWindow.h"

namespace {

namespace fs = std::filesystem;
using delvo::CoreDataHelper;

constexpr const char* kBundleId = "net.delvo.cachedamage";
constexpr const char* kBundlePath = "/Applications/Tunes.app";
constexpr const char* kCacheMessage =
    "Core Data Error / There is a problem with the file cache, most likely due to an upgrade to the storage format. The cache will "
    "be deleted and a new file search will be started.";

std::string contentsOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry below root, links not followed, with its kind and bytes (or target), but those below
// skip.
std::map<std::string, std::string> treeOf(const fs::path& root, const std::vector<fs::path>& skip = {}) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        bool skipped = false;
        for (const auto& s : skip)
            if (it->path() == s) skipped = true;
        if (skipped) {
            it.disable_recursion_pending();
            continue;
        }
        const auto st = it->symlink_status(ec);
        const std::string rel = it->path().lexically_relative(root).string();
        if (fs::is_symlink(st)) out[rel] = "link " + fs::read_symlink(it->path(), ec).string();
        else if (fs::is_regular_file(st)) out[rel] = "file " + contentsOf(it->path());
        else out[rel] = fs::is_directory(st) ? "folder" : "special";
    }
    return out;
}

// Another process (the sqlite3 program) holding an exclusive lock on a database until released.
class OtherProcessLock {
public:
    explicit OtherProcessLock(const fs::path& database) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string path = database.string();
        char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>("-batch"), path.data(), nullptr};
        if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv, environ) != 0) throw std::runtime_error("no sqlite3");
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        const std::string script = "BEGIN EXCLUSIVE;\nUPDATE ZAUDIOAPP SET ZAPPNAME = ZAPPNAME;\n.print locked\n";
        if (::write(input_, script.data(), script.size()) != static_cast<ssize_t>(script.size())) throw std::runtime_error("no script");
        // Held once the program says so.
        std::string said;
        char c;
        while (said.find("locked") == std::string::npos && ::read(out[0], &c, 1) == 1) said += c;
        ::close(out[0]);
        held_ = said.find("locked") != std::string::npos;
    }
    ~OtherProcessLock() {
        ::close(input_);  // end of its input: it rolls back and ends
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    OtherProcessLock(const OtherProcessLock&) = delete;
    OtherProcessLock& operator=(const OtherProcessLock&) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool held_ = false;
};

enum class Outcome {
    Recreated,  // the cache alert 2.0 s later, an empty store in place
    Opens,      // no alert; the store opens with the apps it still lists
    NoStore,    // the cache alert, but nothing could take the store's place: fetches and saves fail
};

class CacheStoreDamageTest : public ::testing::Test {
public:
    CacheStoreDamageTest() {
        const fs::path host = device_.hostPath(kBundlePath);
        fs::create_directories(host);
        for (const char* resource : {"DelvoDataModel.momd", "DelvoEngine.bundle"})
            fs::copy(testsupport::assembledAppBundle() / resource, host / resource, fs::copy_options::recursive);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"CFBundleName", "Tunes"}, {"CFBundleIdentifier", kBundleId}}, host / "Info.plist"));
        foundation::NSBundle::setMainBundlePath(kBundlePath);
        window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window_->makeKeyAndVisible();
        std::ofstream(canary_.path() / "store.sqldata") << "the canary's own bytes";
    }
    ~CacheStoreDamageTest() override {
        dismissAlerts();
        ui::UIApplication::resetSharedApplication();
        foundation::NSBundle::setMainBundlePath("");
    }

    fs::path cacheFolder() const { return device_.hostPath(std::string("/var/mobile/Library/Caches/") + kBundleId); }
    fs::path store() const { return cacheFolder() / "Tunes.sqldata"; }
    fs::path side(const char* suffix) const {
        fs::path p = store();
        p += suffix;
        return p;
    }

protected:
    // The Apps list's helper, as the engine's start-up configures it.
    static std::shared_ptr<CoreDataHelper> appsHelper() {
        auto h = CoreDataHelper::init();
        h->setInitialDirectoryPath();
        h->setEntityName("AudioApp");
        h->setSectionNameKeyPath("uppercaseFirstLetterOfName");
        h->setSortKeyNamesAndSorters({{"appName", "localizedCaseInsensitiveCompare:"}, {"bundleID", "localizedCaseInsensitiveCompare:"}});
        h->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
        return h;
    }

    // A sound cache of three apps with two files each (or as many as given), written by the given model
    // version (the current one when none), everything closed afterwards.
    void makeStore(const char* version = nullptr, int apps = 3, int files = 2) {
        std::error_code ec;
        fs::remove_all(cacheFolder(), ec);
        fs::create_directories(cacheFolder());
        auto h = CoreDataHelper::init();
        h->setInitialDirectoryPath();
        if (version)
            h->setManagedObjectModel(coredata::NSManagedObjectModel::initWithContentsOfURL(
                foundation::NSURL::fileURLWithPath(std::string(kBundlePath) + "/DelvoDataModel.momd/" + version + ".mom")));
        auto ctx = h->managedObjectContext();
        ASSERT_TRUE(ctx);
        ctx->performBlockAndWait([&] {
            for (int a = 0; a < apps; ++a) {
                auto app = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", ctx);
                app->setValueForKey("App " + std::string(1, static_cast<char>('A' + a % 26)), "appName");
                app->setValueForKey("net.example." + std::to_string(a), "bundleID");
                for (int f = 0; f < files; ++f) {
                    auto file = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioFile", ctx);
                    file->setValueForKey("Song " + std::to_string(f) + ".mp3", "fileName");
                    file->setValueForKey(app, "delvoApp");
                }
            }
            std::optional<foundation::NSError> error;
            EXPECT_TRUE(ctx->save(&error)) << (error ? error->description() : "");
        });
        ASSERT_TRUE(fs::is_regular_file(store()));
    }

public:
    // Runs SQL on the closed store with a connection of its own.
    void exec(const std::string& sql) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(store().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // The store's indexes name the platform's comparisons; byte order stands in for them here (the
        // damage only writes numbers into indexed columns, which sort before every text either way).
        for (const char* name : {"NSCOMPARE", "NSCASEINSENSITIVE", "NSLOCALIZED", "NSLOCALIZEDCI"})
            sqlite3_create_collation(db, name, SQLITE_UTF8, nullptr, [](void*, int na, const void* a, int nb, const void* b) {
                const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(na, nb)));
                return c != 0 ? c : na - nb;
            });
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "") << "\n" << sql;
        sqlite3_free(message);
        sqlite3_close(db);
    }
    void overwrite(std::size_t at, std::size_t n, char byte) const {
        std::fstream f(store(), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(at));
        const std::string bytes(n, byte);
        f.write(bytes.data(), static_cast<std::streamsize>(n));
    }

protected:
    static std::vector<std::string> alertsShown() {
        std::vector<std::string> out;
        while (auto a = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert())) {
            out.push_back(a->title().value_or("") + " / " + a->message().value_or(""));
            a->dismissWithClickedButtonIndexAnimated(0, false);
        }
        return out;
    }
    static void dismissAlerts() { (void)alertsShown(); }

    // Opens the damaged cache as the engine does and checks the outcome; listed: the apps the Apps
    // list shows when the store opens.
    void openAndCheck(const std::string& label, Outcome expected, std::size_t listed = 3) {
        SCOPED_TRACE(label);
        const auto outside = treeOf(device_.hostRoot(), {cacheFolder(), device_.hostPath("/private/var/log")});
        const auto canary = treeOf(canary_.path());
        sweep::Watchdog watchdog("the cache case " + label, std::chrono::seconds(60));
        foundation::NSLogCapture log;
        {
            auto h = appsHelper();
            auto frc = h->fetchedResultsController();
            ASSERT_TRUE(frc);
            const auto early = alertsShown();
            loop_.advanceBySeconds(2.0);
            auto alerts = alertsShown();
            alerts.insert(alerts.begin(), early.begin(), early.end());
            loop_.advanceBySeconds(5.0);
            EXPECT_TRUE(alertsShown().empty()) << "one cache alert only";

            // The search's helper saves a new app record.
            auto search = h->copy();
            auto ctx = search->managedObjectContext();
            std::optional<foundation::NSError> error;
            bool saved = false;
            ctx->performBlockAndWait([&] {
                auto app = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", ctx);
                app->setValueForKey("Found", "appName");
                saved = ctx->save(&error);
            });
            switch (expected) {
                case Outcome::Recreated:
                    EXPECT_EQ(alerts, std::vector<std::string>{kCacheMessage});
                    EXPECT_EQ(frc->fetchedObjects().count(), 0u);
                    EXPECT_TRUE(saved) << (error ? error->description() : "");
                    EXPECT_EQ(contentsOf(store()).substr(0, 15), "SQLite format 3");
                    break;
                case Outcome::Opens:
                    EXPECT_TRUE(alerts.empty()) << alerts.front();
                    EXPECT_EQ(frc->fetchedObjects().count(), listed);
                    EXPECT_TRUE(saved) << (error ? error->description() : "");
                    break;
                case Outcome::NoStore:
                    EXPECT_EQ(alerts, (std::vector<std::string>{"Core Data Error / Unknown Error.", kCacheMessage}));
                    EXPECT_FALSE(saved);
                    EXPECT_TRUE(log.contains("Unresolved error "));
                    break;
            }
        }
        EXPECT_EQ(treeOf(device_.hostRoot(), {cacheFolder(), device_.hostPath("/private/var/log")}), outside);
        EXPECT_EQ(treeOf(canary_.path()), canary);
    }

    testsupport::TestDeviceRoot device_;
    testsupport::TempFolder canary_;
    dispatch::TestMainLoop loop_;
    std::shared_ptr<ui::UIWindow> window_;
};

struct Damage {
    const char* name;
    std::function<void(CacheStoreDamageTest&)> apply;
    Outcome outcome;
    std::size_t listed = 3;
};

}  // namespace

TEST_F(CacheStoreDamageTest, EachDamageEndsInTheAlertAndAnEmptyStoreOrOpensWhatIsLeft) {
    const fs::path canary = canary_.path() / "store.sqldata";
    const Damage damages[] = {
        {"cut to nothing", [](auto& t) { fs::resize_file(t.store(), 0); }, Outcome::Recreated},
        {"cut inside the header", [](auto& t) { fs::resize_file(t.store(), 60); }, Outcome::Recreated},
        {"cut after the first page", [](auto& t) { fs::resize_file(t.store(), 4096); }, Outcome::Recreated},
        {"cut in half", [](auto& t) { fs::resize_file(t.store(), fs::file_size(t.store()) / 2); }, Outcome::Recreated},
        {"header overwritten", [](auto& t) { t.overwrite(0, 100, '\x5a'); }, Outcome::Recreated},
        {"second page overwritten", [](auto& t) { t.overwrite(4096, 4096, '\xa5'); }, Outcome::Recreated},
        {"last page zeroed", [](auto& t) { t.overwrite(fs::file_size(t.store()) - 4096, 4096, '\0'); }, Outcome::Recreated},
        {"apps table missing", [](auto& t) { t.exec("DROP TABLE ZAUDIOAPP"); }, Outcome::Recreated},
        {"files' app column missing", [](auto& t) { t.exec("DROP INDEX ZGENERICAUDIOFILE_ZDELVOAPP; ALTER TABLE ZGENERICAUDIOFILE DROP COLUMN ZDELVOAPP"); }, Outcome::Recreated},
        {"metadata table missing", [](auto& t) { t.exec("DROP TABLE Z_METADATA"); }, Outcome::Recreated},
        {"key table missing", [](auto& t) { t.exec("DROP TABLE Z_PRIMARYKEY"); }, Outcome::Recreated},
        {"metadata of an unknown model version",
         [](auto& t) { t.exec("UPDATE Z_METADATA SET Z_PLIST = CAST(REPLACE(CAST(Z_PLIST AS TEXT), '<key>versionHash</key>\n\t<string>', "
                              "'<key>versionHash</key>\n\t<string>f') AS BLOB)"); },
         Outcome::Recreated},
        {"metadata not a property list", [](auto& t) { t.exec("UPDATE Z_METADATA SET Z_PLIST = x'00ff00ff'"); }, Outcome::Recreated},
        {"metadata of another kind of store",
         [](auto& t) { t.exec("UPDATE Z_METADATA SET Z_PLIST = CAST(REPLACE(CAST(Z_PLIST AS TEXT), 'LumarcSQLite', 'Other') AS BLOB)"); },
         Outcome::Recreated},
        {"values of the wrong types",
         [](auto& t) {
             t.exec("UPDATE ZAUDIOAPP SET ZAPPNAME = 42 WHERE Z_PK = 1; UPDATE ZAUDIOAPP SET ZBUNDLEID = x'ff00fe' WHERE Z_PK = 2;"
                    "UPDATE ZAUDIOAPP SET ZFOUNDINSEARCH = 'maybe', ZSEARCHCOMPLETE = 2.5;"
                    "UPDATE ZGENERICAUDIOFILE SET ZFILENAME = 7, ZLOCATIONTYPE = 'far' WHERE Z_PK = 1;");
         },
         Outcome::Opens, 3},
        {"rows of unknown entities and dangling links",
         [](auto& t) {
             t.exec("UPDATE ZGENERICAUDIOFILE SET Z_ENT = 99 WHERE Z_PK IN (1, 2);"  // the first app's two files
                    "UPDATE ZGENERICAUDIOFILE SET ZDELVOAPP = 999 WHERE Z_PK = 3;"
                    "UPDATE ZAUDIOAPP SET Z_ENT = 77 WHERE Z_PK = 3;");
         },
         Outcome::Opens, 1},
        {"a folder in the store's place",
         [](auto& t) {
             fs::remove(t.store());
             fs::create_directories(t.store());
             std::ofstream(t.store() / "kept") << "kept";
         },
         Outcome::NoStore},
        {"a FIFO in the store's place",
         [](auto& t) {
             fs::remove(t.store());
             ASSERT_EQ(::mkfifo(t.store().c_str(), 0600), 0);
         },
         Outcome::Recreated},
        {"a link to a store outside in the store's place",
         [canary](auto& t) {
             fs::remove(t.store());
             fs::create_symlink(canary, t.store());
         },
         Outcome::Recreated},
        {"a garbage rollback journal", [](auto& t) { std::ofstream(t.side("-journal")) << std::string(3000, '\x77'); }, Outcome::Opens},
        {"a garbage write-ahead log", [](auto& t) { std::ofstream(t.side("-wal")) << std::string(5000, '\x31'); }, Outcome::Opens},
        {"a garbage log index", [](auto& t) { std::ofstream(t.side("-shm")) << std::string(32768, '\x13'); }, Outcome::Opens},
        {"a rollback journal linked out of the root", [canary](auto& t) { fs::create_symlink(canary, t.side("-journal")); }, Outcome::Opens},
        {"a write-ahead log linked out of the root", [canary](auto& t) { fs::create_symlink(canary, t.side("-wal")); }, Outcome::Opens},
        {"a FIFO for a rollback journal", [](auto& t) { ASSERT_EQ(::mkfifo(t.side("-journal").c_str(), 0600), 0); }, Outcome::Opens},
    };
    for (const auto& d : damages) {
        makeStore();
        d.apply(*this);
        openAndCheck(d.name, d.outcome, d.listed);
    }
}

TEST_F(CacheStoreDamageTest, AStoreOfTheFirstModelVersionIsMigratedWithItsApps) {
    makeStore("DelvoDataModel1");
    openAndCheck("first model version", Outcome::Opens, 3);
}

// A store of the first model version on a caches disk too full for its migration: the migration fails,
// so the store cannot be added, and the helper does what it does with any store it cannot open: the
// cache alert 2.0 s later, the old store deleted (which gives room) and an empty one made in its place.
// The flag file and the other files beside the store stay; nothing outside the caches folder changes.
TEST_F(CacheStoreDamageTest, AFirstVersionStoreWithoutRoomToMigrateIsReplacedLikeAStoreThatCannotBeOpened) {
    makeStore("DelvoDataModel1", 40, 40);  // larger than an empty store, which its deletion makes room for
    std::ofstream(cacheFolder() / ".TX+searchCompleted") << "";
    std::ofstream(cacheFolder() / "beside.txt") << "not the store's";
    const fs::path aside = cacheFolder().string() + ".aside";
    fs::rename(cacheFolder(), aside);
    {
        testsupport::MountedFolder disk(cacheFolder(), "size=1m,mode=0755");
        if (!disk.mounted()) {
            fs::remove_all(cacheFolder());
            fs::rename(aside, cacheFolder());
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)";
        }
        fs::copy(aside, cacheFolder(), fs::copy_options::recursive);
        fs::remove_all(aside);
        const std::string old = contentsOf(store());
        {
            // Every free byte taken: the migration's new store cannot be written.
            struct statvfs st {};
            ASSERT_EQ(::statvfs(cacheFolder().c_str(), &st), 0);
            const int fd = ::open((cacheFolder() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(st.f_bavail * st.f_frsize)), 0);
            ::close(fd);
        }
        openAndCheck("first model version on a full disk", Outcome::Recreated);
        EXPECT_NE(contentsOf(store()), old);
        EXPECT_TRUE(fs::exists(cacheFolder() / ".TX+searchCompleted"));
        EXPECT_EQ(contentsOf(cacheFolder() / "beside.txt"), "not the store's");
        fs::path journal = store();
        journal += ".migration";
        EXPECT_FALSE(fs::exists(journal)) << "the failed migration left its new store";
    }
}

// A store that another process keeps locked past the store's wait for it cannot be added, so it is
// replaced like a damaged one; the wait ends, and the other process's file is only unlinked.
TEST_F(CacheStoreDamageTest, AStoreLockedByAnotherProcessIsWaitedForAFewSecondsThenReplaced) {
    makeStore();
    OtherProcessLock lock(store());
    ASSERT_TRUE(lock.held());
    const auto start = std::chrono::steady_clock::now();
    openAndCheck("locked by another process", Outcome::Recreated);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

namespace {

// Runs as an unprivileged user while it lives, so that the folder's permissions count when the tests
// run as root (as in CI); the device root then belongs to that user.
class AsNobody {
public:
    explicit AsNobody(const fs::path& root) {
        if (geteuid() != 0) return;
        std::error_code ec;
        ::chown(root.c_str(), kNobody, kNobody);
        for (const auto& e : fs::recursive_directory_iterator(root, ec)) ::lchown(e.path().c_str(), kNobody, kNobody);
        switched_ = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
        if (!switched_) ADD_FAILURE() << "cannot leave root";
    }
    ~AsNobody() {
        if (switched_ && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();  // the rest of the run needs root back
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;
    static constexpr uid_t kNobody = 65534;

private:
    bool switched_ = false;
};

}  // namespace

// A caches folder nobody may write: without a store, none can be made (the cache alert, then the failed
// first fetch's alert, and nothing appears in the folder); with a sound store, it opens and lists its
// apps, and a save fails with an error and leaves the store as it was.
TEST_F(CacheStoreDamageTest, AnUnwritableCachesFolderFailsClearlyAndChangesNothing) {
    makeStore();
    const std::string sound = contentsOf(store());
    for (const bool withStore : {false, true}) {
        SCOPED_TRACE(withStore ? "with a store" : "without a store");
        if (!withStore) fs::remove(store());
        else std::ofstream(store(), std::ios::binary | std::ios::trunc) << sound;
        const auto before = treeOf(cacheFolder());
        sweep::Watchdog watchdog("an unwritable caches folder", std::chrono::seconds(60));
        foundation::NSLogCapture log;
        {
            AsNobody nobody(device_.hostRoot());
            fs::permissions(cacheFolder(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
            auto h = appsHelper();
            auto frc = h->fetchedResultsController();
            ASSERT_TRUE(frc);
            std::vector<std::string> alerts = alertsShown();
            loop_.advanceBySeconds(2.0);
            for (auto& a : alertsShown()) alerts.push_back(a);
            auto ctx = h->managedObjectContext();
            std::optional<foundation::NSError> error;
            bool saved = true;
            ctx->performBlockAndWait([&] {
                auto app = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", ctx);
                app->setValueForKey("Found", "appName");
                saved = ctx->save(&error);
            });
            EXPECT_FALSE(saved);
            if (withStore) {
                EXPECT_TRUE(alerts.empty()) << alerts.front();
                EXPECT_EQ(frc->fetchedObjects().count(), 3u);
                EXPECT_TRUE(error);
            } else {
                EXPECT_EQ(alerts, (std::vector<std::string>{"Core Data Error / Unknown Error.", kCacheMessage}));
                EXPECT_TRUE(log.contains("Unresolved error "));
            }
            fs::permissions(cacheFolder(), fs::perms::owner_all);
        }
        EXPECT_EQ(treeOf(cacheFolder()), before);
    }
}
