// A store migration killed at random points: a store written by the older model version, a forked
// child that opens it with the current version (so migrates it) and is SIGKILLed after a delay spread
// over the migration's measured length (the middle one of three runs; seeded). After each kill the
// store is either the old file, byte for byte (the migration works on a copy until its one rename), or
// the whole migrated store; the next open migrates cleanly, keeps every row, and the store passes
// SQLite's integrity check.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FaultTestSupport.h"
#include "SearchAndMigrationSupport.h"
#include "coredata/CoreDataFixture.h"
#include "coredata/NSFetchRequest.h"

namespace faulttest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kShelves = 40;
constexpr int kBooksPerShelf = 600;

class MigrationKillTest : public coredatatest::CoreDataFixture {
protected:
    // Opens the store with the compiled current model, migrating it; in a forked child, which ends there.
    [[noreturn]] void migrateAndEnd() {
        auto m = coredata::NSManagedObjectModel::initWithContentsOfURL(foundation::NSURL::fileURLWithPath("/Shelves.momd"));
        auto c = std::make_shared<coredata::NSPersistentStoreCoordinator>(m);
        foundation::PlistValue::Dictionary options{{coredata::NSMigratePersistentStoresAutomaticallyOption, true},
                                                   {coredata::NSInferMappingModelAutomaticallyOption, true}};
        std::optional<foundation::NSError> error;
        const bool added = c->addPersistentStoreWithTypeConfigurationURLOptionsError(coredata::NSSQLiteStoreType, std::nullopt, storeURL(), options, &error) != nullptr;
        ::_exit(added ? 0 : 1);
    }
    pid_t forkMigration() {
        const pid_t pid = ::fork();
        if (pid == 0) migrateAndEnd();
        return pid;
    }
    static int exitOf(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::size_t countOf(const std::shared_ptr<coredata::NSManagedObjectContext>& ctx, const char* entity) {
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext(entity, ctx));
        std::optional<foundation::NSError> error;
        auto n = ctx->countForFetchRequestError(*request, &error);
        return n.value_or(0);
    }
    void restore(const fs::path& backup) {
        for (const auto& e : fs::directory_iterator(folder_.path() / "store")) fs::remove_all(e.path());
        fs::copy_file(backup, storeHostPath());
    }
};

TEST_F(MigrationKillTest, AMigrationKilledAtRandomPointsLeavesTheOldStoreWholeAndTheNextOpenMigratesIt) {
    // The older version's store, with enough rows that its migration takes a while.
    setCurrentVersion("Shelves1");
    {
        auto c = coordinator();
        ASSERT_TRUE(c);
        auto ctx = context(c);
        for (int s = 0; s < kShelves; ++s) {
            auto shelf = insert(ctx, "Shelf");
            shelf->setValueForKey("Shelf " + std::to_string(s), "title");
            shelf->setValueForKey("red", "colour");
            for (int b = 0; b < kBooksPerShelf; ++b) {
                auto book = insert(ctx, "Book");
                book->setValueForKey("Book " + std::to_string(b), "name");
                book->setValueForKey(b, "pages");
                book->setValueForKey(shelf, "shelf");
            }
        }
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(ctx->save(&error));
    }
    setCurrentVersion("Shelves2");
    ASSERT_TRUE(model());  // compiled once here: the children only open the store
    const fs::path backup = folder_.path() / "old-store";
    fs::copy_file(storeHostPath(), backup);
    const std::string old = bytesOf(backup);
    ASSERT_EQ(threadsOfThisProcess(), 1) << "the children are forked: the test itself runs no thread";

    // The whole migration, for its length: the middle one of three runs (one run slowed by a loaded machine
    // does not spread the kills past the rename).
    std::vector<std::chrono::microseconds> lengths;
    for (int run = 0; run < 3; ++run) {
        restore(backup);
        const auto started = Clock::now();
        ASSERT_EQ(exitOf(forkMigration()), 0);
        lengths.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started));
        ASSERT_NE(bytesOf(storeHostPath()), old) << "the store was not migrated";
    }
    std::sort(lengths.begin(), lengths.end());
    const auto length = lengths[1];

    constexpr int kKills = 10;
    std::mt19937 rng(2027);
    std::vector<std::chrono::microseconds> delays;
    const double span = static_cast<double>(length.count()) * 1.1 / kKills;
    for (int i = 0; i < kKills; ++i)
        delays.emplace_back(static_cast<long long>(span * i + std::uniform_real_distribution<double>(0, span)(rng)));
    std::shuffle(delays.begin(), delays.end(), rng);

    int midway = 0, replaced = 0;
    for (const auto delay : delays) {
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us into the migration");
        restore(backup);
        const pid_t pid = forkMigration();
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        (void)exitOf(pid);

        const bool untouched = bytesOf(storeHostPath()) == old;
        if (untouched && fs::exists(folder_.path() / "store/Shelves.sqldata.migration")) ++midway;
        if (!untouched) ++replaced;  // the rename came first: the file is the migrated store, checked below

        std::optional<foundation::NSError> error;
        {
            auto c = coordinator(&error);
            ASSERT_TRUE(c) << error->description();
            auto ctx = context(c);
            EXPECT_EQ(countOf(ctx, "Shelf"), static_cast<std::size_t>(kShelves));
            EXPECT_EQ(countOf(ctx, "Book"), static_cast<std::size_t>(kShelves * kBooksPerShelf));
        }
        EXPECT_EQ(storeIntegrity(storeHostPath()), "ok");
        EXPECT_FALSE(fs::exists(folder_.path() / "store/Shelves.sqldata.migration"));
    }
    EXPECT_GT(midway, 0) << "no kill came in the middle of the migration";
    std::printf("[ faults   ] kill, store migration: migration takes %lld ms; %d kills mid-migration, %d after the rename\n",
                static_cast<long long>(length.count() / 1000), midway, replaced);
}

}  // namespace
}  // namespace faulttest
