// A store migration on a full disk: a store written by the older model version on a small tmpfs,
// filled to levels from none to more than the migration needs, opened with the current version (so
// migrated). Where the migration has no room it fails with a migration error that names the full disk,
// and the old store stays byte for byte, with nothing of the migration's new store left and the file
// beside the store untouched; once there is room, the next open migrates it with every row, and the
// store passes SQLite's integrity check.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "FaultTestSupport.h"
#include "SearchAndMigrationSupport.h"
#include "coredata/CoreDataFixture.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSPersistentStoreCoordinator.h"

namespace faulttest {
namespace {

constexpr int kShelves = 20;
constexpr int kBooksPerShelf = 400;

class MigrationDiskFullTest : public coredatatest::CoreDataFixture {
protected:
    fs::path storeFolder() const { return folder_.path() / "store"; }
    std::size_t countOf(const std::shared_ptr<coredata::NSManagedObjectContext>& ctx, const char* entity) {
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext(entity, ctx));
        std::optional<foundation::NSError> error;
        return ctx->countForFetchRequestError(*request, &error).value_or(0);
    }
    // The store folder's names, the disk's filler left out.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(storeFolder()))
            if (e.path().filename() != DiskInPlaceOf::kFillerName) out.insert(e.path().filename().string());
        return out;
    }
};

TEST_F(MigrationDiskFullTest, AMigrationWithoutRoomFailsClearlyLeavesTheOldStoreWholeAndMigratesOnceThereIsRoom) {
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
                book->setValueForKey("Book " + std::to_string(b) + std::string(40, 'x'), "name");
                book->setValueForKey(b, "pages");
                book->setValueForKey(shelf, "shelf");
            }
        }
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(ctx->save(&error));
    }
    setCurrentVersion("Shelves2");
    ASSERT_TRUE(model());
    std::ofstream(storeFolder() / "beside.txt") << "not the store's";
    const fs::path backup = folder_.path() / "old-store";
    fs::copy_file(storeHostPath(), backup);
    const std::string old = bytesOf(backup);

    DiskInPlaceOf disk(storeFolder(), 16u << 20);
    if (!disk.mounted()) GTEST_SKIP() << kNoMount;
    const std::set<std::string> before = names();
    auto restore = [&] {
        disk.unfill();
        for (const auto& e : fs::directory_iterator(storeFolder())) fs::remove_all(e.path());
        fs::copy_file(backup, storeHostPath());
        std::ofstream(storeFolder() / "beside.txt") << "not the store's";
    };

    // The whole migration with room, for what it needs on disk: the new store, made beside the old one.
    restore();
    {
        std::optional<foundation::NSError> error;
        auto c = coordinator(&error);
        ASSERT_TRUE(c) << error->description();
    }
    const std::string migrated = bytesOf(storeHostPath());
    ASSERT_NE(migrated, old) << "the store was not migrated";
    const std::uint64_t needed = migrated.size();

    int injected = 0, survived = 0, failed = 0;
    for (const std::uint64_t level : {std::uint64_t{0}, std::uint64_t{4096}, needed / 8, needed / 4, needed / 2,
                                      needed * 3 / 4, needed * 4}) {
        SCOPED_TRACE("free bytes " + std::to_string(level));
        const int failuresBefore = failuresSoFar();
        restore();
        disk.leaveFree(level);
        ++injected;
        std::optional<foundation::NSError> error;
        const bool migrated = coordinator(&error) != nullptr;
        if (!migrated) {
            ++failed;
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, coredata::NSMigrationError) << error->description();
            EXPECT_NE(error->description().find("disk is full"), std::string::npos) << error->description();
            EXPECT_EQ(bytesOf(storeHostPath()), old) << "the old store changed";
            EXPECT_EQ(names(), before) << "the failed migration left a file or took one";
            EXPECT_EQ(bytesOf(storeFolder() / "beside.txt"), "not the store's");
        }
        disk.unfill();
        {
            // With room: the next open migrates (or opens what the migration made) with every row.
            auto c = coordinator(&error);
            ASSERT_TRUE(c) << error->description();
            auto ctx = context(c);
            EXPECT_EQ(countOf(ctx, "Shelf"), static_cast<std::size_t>(kShelves));
            EXPECT_EQ(countOf(ctx, "Book"), static_cast<std::size_t>(kShelves * kBooksPerShelf));
        }
        EXPECT_NE(bytesOf(storeHostPath()), old);
        EXPECT_EQ(storeIntegrity(storeHostPath()), "ok");
        EXPECT_EQ(names(), before);
        if (failuresSoFar() == failuresBefore) ++survived;
    }
    EXPECT_GT(failed, 0) << "no migration failed: the disk was not full enough";
    printCounts("disk full, store migration", injected, survived, failed);
    std::printf("[ faults   ] disk full, store migration: a store of %zu KiB migrated to one of %llu KiB\n", old.size() / 1024,
                static_cast<unsigned long long>(needed / 1024));
}

}  // namespace
}  // namespace faulttest
