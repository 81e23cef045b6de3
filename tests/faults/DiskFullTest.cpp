// Writes on a full disk: a small tmpfs holds the library folder (database and artwork store), the
// export's archive folder or the preferences folder, filled so that the failure comes at different
// points of each write. Every write must fail with its message, crash nothing, leave every file whole
// (its old or its new version) and the library consistent; the same write succeeds once there is room.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "FaultTestSupport.h"
#include "app/MediaFileExport.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"
#include "kit/ProgressOverlay.h"
#include "ui/EventInjection.h"
#include "ui/UIAlertView.h"
#include "ui/UIDocumentInteractionController.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITableView.h"
#include "support/NoDesktopHome.h"
#include "ui/UIWindow.h"

namespace faulttest {
namespace {

using lumarc::MusicLibraryHelper;
using ui::NSIndexPath;

constexpr const char* kRowFailed = "Error: insertArtworkWithImageData:forCacheID: failed (cacheID: ";
constexpr const char* kDeleteFailed = "Error: deleteArtworkForCacheID:";
constexpr std::uint64_t kLibraryDisk = 24u << 20;

// Free space left on the disk: none, a page, parts of what the whole write needs, and twice that.
std::vector<std::uint64_t> fillLevels(std::uint64_t needed) {
    std::vector<std::uint64_t> levels{0, 4096};
    for (const std::uint64_t part : {32, 16, 8, 4, 2}) levels.push_back(needed / part);
    levels.push_back(needed * 3 / 4);
    levels.push_back(needed * 9 / 10);
    levels.push_back(needed * 2);  // room enough: the write goes through
    return levels;
}

// What the write changed: the summed sizes of the files whose content differs.
std::uint64_t changedBytes(const Tree& old, const Tree& fresh) {
    std::uint64_t bytes = 0;
    for (const auto& [path, hash] : fresh.files) {
        const auto before = old.files.find(path);
        if (before == old.files.end() || before->second != hash) bytes += std::stoull(hash.substr(0, hash.find(':')));
    }
    return bytes;
}

class DiskFullArtworkTest : public FaultArtworkTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        useSmallAlbumsList(GetParam(), 8, 24);
        files84_ = systemVersion() >= 8.39f;
        disk_ = std::make_unique<DiskInPlaceOf>(libraryFolder(), kLibraryDisk);
        if (!disk_->mounted()) GTEST_SKIP() << kNoMount;
        backup_ = hostRoot() / "library-before";
        fs::copy(libraryFolder(), backup_, fs::copy_options::recursive);
    }
    void TearDown() override { disk_.reset(); }

    // The files of a row's change: its original, and on 8.4 on its copies in the written sizes.
    std::vector<std::string> rowFiles(const std::string& artworkPath) const {
        std::vector<std::string> files{"Originals/" + artworkPath};
        if (files84_)
            for (const auto& size : MusicLibraryHelper::thumbnailSizes())
                files.push_back("Caches/" + size + "/" + artworkPath);
        return files;
    }
    bool mayGo(const std::string& path) const {
        if (path.rfind("Caches/", 0) != 0) return false;
        if (!files84_) return true;  // the framework removes every copy of a replaced original
        const std::string size = path.substr(7, path.find('/', 7) - 7);
        const auto& sizes = MusicLibraryHelper::thumbnailSizes();
        return std::find(sizes.begin(), sizes.end(), size) == sizes.end();
    }

    bool files84_ = false;
    std::unique_ptr<DiskInPlaceOf> disk_;
    fs::path backup_;
};

TEST_P(DiskFullArtworkTest, AChangeOnAFullDiskReportsTheFailedRowsAndKeepsEveryFileWhole) {
    const auto rows = albumsWithFiles();
    ASSERT_GE(rows.size(), 4u);
    const auto image = testImage(320, 320, 0x2060C0);
    // The whole change, with room: the new versions, and how much it writes.
    ArtworkStates states;
    ASSERT_TRUE(changeRecorded(rows, image, states));
    const auto& [old, fresh, oldArtwork, freshArtwork] = states;
    const std::uint64_t needed = changedBytes(old, fresh);
    ASSERT_GT(needed, 0u);

    int injected = 0, survived = 0, failed = 0;
    for (const std::uint64_t level : fillLevels(needed)) {
        SCOPED_TRACE("free bytes " + std::to_string(level));
        const int failuresBefore = failuresSoFar();
        restoreTree(backup_, libraryFolder());
        reload(rows);
        std::vector<std::pair<std::string, std::string>> selected;  // (artwork id, artwork path) per row
        for (const auto& ip : rows)
            selected.emplace_back(entry(ip)->artworkCacheID().value_or(""), *entry(ip)->artworkPath());
        disk_->leaveFree(level);
        foundation::NSLogCapture log;
        const bool ok = vc().changeAlbumArtToImage(image);
        disk_->unfill();
        ++injected;

        expectOldOrNew(states, [&](const std::string& p) { return mayGo(p); });
        const Tree now = snapshot(artworkFolder());
        EXPECT_TRUE(now.leftovers.empty()) << "a failed write left " << now.leftovers.front();
        // A row that did not get all its new files and rows is reported; the last row decides the result.
        const Groups nowArtwork = artworkRows();
        bool anyIncomplete = false;
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const auto& [id, path] = selected[i];
            bool complete = true;
            for (const auto& file : rowFiles(path)) {
                const auto want = fresh.files.find(file);
                const auto have = now.files.find(file);
                if (want != fresh.files.end() && (have == now.files.end() || have->second != want->second))
                    complete = false;
            }
            if (!files84_) {
                const auto want = freshArtwork.find(id);
                const auto have = nowArtwork.find(id);
                if (want != freshArtwork.end() && (have == nowArtwork.end() || have->second != want->second))
                    complete = false;
            }
            anyIncomplete = anyIncomplete || !complete;
            if (!complete) {
                EXPECT_TRUE(log.contains(kRowFailed + id + ")")) << "row " << i << " failed in silence";
            }
            if (!complete && i + 1 == selected.size()) {
                EXPECT_FALSE(ok) << "the last row failed, yet the change succeeded";
            }
        }
        if (level == 0) {
            EXPECT_TRUE(anyIncomplete) << "a full disk took the whole change";
        }
        failed += anyIncomplete ? 1 : 0;
        if (failuresSoFar() == failuresBefore) ++survived;
    }

    // With room again, the change goes through.
    restoreTree(backup_, libraryFolder());
    reload(rows);
    EXPECT_TRUE(vc().changeAlbumArtToImage(image));
    EXPECT_EQ(snapshot(artworkFolder()).files, fresh.files);
    printCounts(std::string("disk full, artwork change on ") + GetParam(), injected, survived, failed);
}

INSTANTIATE_TEST_SUITE_P(Versions, DiskFullArtworkTest, ::testing::Values("9.3", "8.0"), versionTestName);

// ---- deletion ----

class DiskFullDeletionTest : public DiskFullArtworkTest {};

// Whether the link rows hold a link of the token to the entity.
bool linkedTo(const Groups& links, const std::string& token, const std::string& entityPid) {
    const auto group = links.find(token);
    if (group == links.end()) return false;
    // token|source|type|entity_pid|entity_type|
    return std::any_of(group->second.begin(), group->second.end(), [&](const std::string& row) {
        std::size_t at = 0;
        for (int field = 0; field < 3; ++field) at = row.find('|', at) + 1;
        return row.compare(at, entityPid.size() + 1, entityPid + "|") == 0;
    });
}

TEST_P(DiskFullDeletionTest, ADeletionOnAFullDiskReportsTheFailedRowsAndKeepsTheLibraryConsistent) {
    show(MusicLibraryHelper::kSongs);
    // Songs that show artwork of their own.
    std::vector<NSIndexPath> rows;
    for (const auto& ip : allRows()) {
        const auto e = entry(ip);
        if (e && e->artworkCacheID() && !e->artworkCacheID()->empty() && e->artworkPath() && !e->artworkPath()->empty())
            rows.push_back(ip);
        if (rows.size() == 8) break;
    }
    ASSERT_GE(rows.size(), 4u);
    const Tree old = snapshot(artworkFolder());
    const Groups oldArtwork = artworkRows(), oldLinks = linkRows(), oldBest = bestRows();

    select(rows);
    vc().deleteAlbumArt();
    const Groups goneArtwork = artworkRows(), goneLinks = linkRows(), goneBest = bestRows();
    ASSERT_NE(goneLinks, oldLinks) << "the deletion removed nothing";
    // The database's pages the deletion touches: what it needs in the journal, at the least.
    const std::uint64_t needed = 64u << 10;

    int injected = 0, survived = 0, failed = 0;
    for (const std::uint64_t level : fillLevels(needed)) {
        SCOPED_TRACE("free bytes " + std::to_string(level));
        const int failuresBefore = failuresSoFar();
        restoreTree(backup_, libraryFolder());
        reload(rows);
        std::vector<std::pair<std::string, std::string>> selected;  // (artwork id, identifier)
        for (const auto& ip : rows)
            selected.emplace_back(*entry(ip)->artworkCacheID(), entry(ip)->identifier().value_or(""));
        disk_->leaveFree(level);
        foundation::NSLogCapture log;
        vc().deleteAlbumArt();
        disk_->unfill();
        ++injected;

        EXPECT_EQ(queryValue("PRAGMA integrity_check"), "ok");
        const Groups nowArtwork = artworkRows(), nowLinks = linkRows(), nowBest = bestRows();
        failed += nowLinks != goneLinks ? 1 : 0;
        for (const auto& key : mixedGroups(oldArtwork, goneArtwork, nowArtwork))
            ADD_FAILURE() << "artwork rows of " << key;
        for (const auto& key : mixedGroups(oldLinks, goneLinks, nowLinks)) ADD_FAILURE() << "link rows of " << key;
        for (const auto& key : mixedGroups(oldBest, goneBest, nowBest)) ADD_FAILURE() << "best token of " << key;
        // Files: a deletion writes none, and the files of the rows still there stay.
        const Tree now = snapshot(artworkFolder());
        for (const auto& [path, hash] : now.files) EXPECT_EQ(old.files.at(path), hash) << path;
        for (const auto& row : query("SELECT relative_path FROM artwork WHERE relative_path <> ''")) {
            const std::string file = "Originals/" + row[0];
            if (old.files.count(file)) {
                EXPECT_TRUE(now.files.count(file)) << "a kept row lost its file " << file;
            }
        }
        // A song that keeps the links the whole deletion removes was not deleted, and says so.
        for (const auto& [id, pid] : selected) {
            if (!linkedTo(nowLinks, id, pid) || linkedTo(goneLinks, id, pid)) continue;
            EXPECT_TRUE(log.contains(kDeleteFailed + id + " failed"))
                << "song " << pid << " kept its artwork in silence";
        }
        if (failuresSoFar() == failuresBefore) ++survived;
    }
    printCounts(std::string("disk full, artwork deletion on ") + GetParam(), injected, survived, failed);
}

INSTANTIATE_TEST_SUITE_P(Versions, DiskFullDeletionTest, ::testing::Values("9.3", "8.4"), versionTestName);

// ---- the zipped export ----

class DiskFullExportTest : public FaultExportTest {
protected:
    std::optional<std::string> alertMessage() {
        auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
        if (!alert) return std::nullopt;
        auto message = alert->message().value_or("");
        alert->dismissWithClickedButtonIndexAnimated(0, false);
        return message;
    }
};

TEST_F(DiskFullExportTest, AZippedExportOnAFullDiskSaysSoAndLeavesTheLastArchiveWhole) {
    showSongs();
    const auto songs = localSongs();
    ASSERT_GE(songs.size(), 6u);
    // Songs of some size, so that a full disk can cut the archive anywhere.
    for (std::size_t i = 0; i < songs.size(); ++i)
        std::ofstream(songFile(songs[i]), std::ios::binary)
            << exporttest::randomBytes(48000 + 9000 * i, static_cast<unsigned>(i));
    ASSERT_TRUE(lumarc::createMediaFileExportFolder(lumarc::mediaFileExportArchiveFolder()));
    const fs::path folder = hostPath(lumarc::mediaFileExportArchiveFolder());
    DiskInPlaceOf disk(folder, 8u << 20);
    if (!disk.mounted()) GTEST_SKIP() << kNoMount;
    const fs::path archive = hostPath(exporttest::kArchivePath);

    // The last archive: two songs. The new one: all of them, checked whole once.
    select({songs[0], songs[1]});
    ASSERT_TRUE(exportZipped());
    const std::string last = exporttest::readHost(archive);
    select(songs);
    ASSERT_TRUE(exportZipped());
    const std::string whole = exporttest::readHost(archive);
    EXPECT_EQ(exporttest::archiveEntries(archive).size(), songs.size());

    int injected = 0, survived = 0, failed = 0;
    for (const std::uint64_t level : fillLevels(whole.size())) {
        SCOPED_TRACE("free bytes " + std::to_string(level));
        const int failuresBefore = failuresSoFar();
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << last;
        disk.leaveFree(level);
        foundation::NSLogCapture log;
        const bool offered = exportZipped();
        disk.unfill();
        failed += offered ? 0 : 1;
        ++injected;
        const std::string now = exporttest::readHost(archive);
        if (offered) {
            EXPECT_EQ(now, whole) << "an archive was offered that is not the whole export";
        } else {
            EXPECT_EQ(alertMessage(), "The zip archive could not be written.");
            EXPECT_TRUE(log.contains("Error creating zip archive") || log.contains("Error closing zip archive"));
            EXPECT_EQ(now, last) << "the last archive was damaged";
        }
        EXPECT_EQ(exporttest::folderNames(folder), (std::vector<std::string>{"LumarcFiles.zip"})) << "leftovers";
        if (level == 0) {
            EXPECT_FALSE(offered);
        }
        if (failuresSoFar() == failuresBefore) ++survived;
    }
    for (const auto& song : songs) EXPECT_TRUE(fs::exists(songFile(song))) << "a song file was lost";
    printCounts("disk full, zipped export", injected, survived, failed);
}

// ---- settings ----

TEST_F(DiskFullExportTest, ASettingsWriteOnAFullDiskFailsAndKeepsTheOldFile) {
    showSongs();
    auto defaults = foundation::NSUserDefaults::standardUserDefaults();
    defaults->setObjectForKey(foundation::PlistValue(std::string("before")), "note");
    ASSERT_TRUE(defaults->synchronize());
    const std::string domain = exporttest::kBundleIdentifier;
    const fs::path file = hostPath(foundation::NSUserDefaults::preferencesPathForDomain(domain));
    ASSERT_TRUE(fs::exists(file)) << file;
    DiskInPlaceOf disk(file.parent_path(), 2u << 20);
    if (!disk.mounted()) GTEST_SKIP() << kNoMount;
    const std::string old = exporttest::readHost(file);

    int injected = 0, survived = 0, failed = 0;
    const std::string big(60000, 'x');
    for (const std::uint64_t level : fillLevels(big.size())) {
        SCOPED_TRACE("free bytes " + std::to_string(level));
        const int failuresBefore = failuresSoFar();
        disk.leaveFree(level);
        defaults->setObjectForKey(foundation::PlistValue(big + std::to_string(level)), "note");
        const bool synced = defaults->synchronize();
        failed += synced ? 0 : 1;
        const std::string now = exporttest::readHost(file);
        disk.unfill();
        ++injected;
        if (synced) {
            const auto stored = foundation::readPropertyListAtHostPath(file);
            ASSERT_TRUE(stored && stored->asDictionary());
            EXPECT_EQ(stored->asDictionary()->at("note").stringValue(), big + std::to_string(level));
        } else {
            EXPECT_EQ(now, old) << "the settings file was damaged";
            // With room again the pending write goes through.
            EXPECT_TRUE(defaults->synchronize());
        }
        for (const auto& name : exporttest::folderNames(file.parent_path()))
            EXPECT_FALSE(isWriterLeftover(name)) << name;
        if (level == 0) {
            EXPECT_FALSE(synced);
        }
        // Back to the old file for the next level.
        defaults->setObjectForKey(foundation::PlistValue(std::string("before")), "note");
        ASSERT_TRUE(defaults->synchronize());
        if (failuresSoFar() == failuresBefore) ++survived;
    }
    printCounts("disk full, settings write", injected, survived, failed);
}

}  // namespace
}  // namespace faulttest
