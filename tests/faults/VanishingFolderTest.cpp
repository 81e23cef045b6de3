// Folders that vanish while they are written: a thread moves a folder of the artwork store, or the
// export's archive folder, away and back again and again while the write runs. A write that loses its
// folder must fail with its message; whatever it leaves is whole (each file its old or its new
// version) and the library consistent.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "FaultTestSupport.h"
#include "app/MediaFileExport.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/NSLog.h"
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

// Moves a folder to "<folder>.gone" and back, after random pauses of up to 400 us, until stopped;
// then it is back in its place. When the writer makes the folder anew meanwhile, the moved one stays
// "<folder>.gone" for the test to look at, or with merge its files go back into the new folder (those
// the new one does not have), as a folder that comes back would bring them.
class Vanisher {
public:
    Vanisher(fs::path folder, unsigned seed, bool merge = false)
        : folder_(std::move(folder)), gone_(folder_.string() + ".gone"), merge_(merge) {
        thread_ = std::thread([this, seed] {
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> pause(0, 400);
            while (!stop_) {
                std::error_code ec;
                fs::rename(folder_, gone_, ec);
                if (!ec) ++vanished_;
                std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
                if (!ec) putBack();
                std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
            }
        });
    }
    ~Vanisher() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int vanished() const { return vanished_; }
    int remade() const { return remade_; }
    // Whether the moved folder could not go back (something made the folder anew meanwhile).
    bool displaced() const { return fs::exists(gone_); }

private:
    void putBack() {
        std::error_code ec;
        fs::rename(gone_, folder_, ec);  // fails only when the folder was made anew meanwhile
        if (!ec || !merge_) return;
        ++remade_;
        for (const auto& entry : fs::directory_iterator(gone_, ec)) {
            const fs::path back = folder_ / entry.path().filename();
            if (!fs::exists(back)) fs::rename(entry.path(), back, ec);
        }
        fs::remove_all(gone_, ec);
    }
    fs::path folder_, gone_;
    bool merge_;
    std::atomic<bool> stop_{false};
    std::atomic<int> vanished_{0}, remade_{0};
    std::thread thread_;
};

class VanishingArtworkFolderTest : public FaultArtworkTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool mayGo(const std::string& path) const {
        if (path.rfind("Caches/", 0) != 0) return false;
        if (!files84_) return true;
        const std::string size = path.substr(7, path.find('/', 7) - 7);
        const auto& sizes = MusicLibraryHelper::thumbnailSizes();
        return std::find(sizes.begin(), sizes.end(), size) == sizes.end();
    }
    bool files84_ = false;
};

TEST_P(VanishingArtworkFolderTest, AChangeWhoseFolderVanishesReportsTheRowAndKeepsEveryFileWhole) {
    useSmallAlbumsList(GetParam(), 8, 24);
    files84_ = systemVersion() >= 8.39f;
    const auto rows = albumsWithFiles();
    ASSERT_GE(rows.size(), 4u);
    const fs::path backup = hostRoot() / "library-before";
    fs::copy(libraryFolder(), backup, fs::copy_options::recursive);
    const auto image = testImage(320, 320, 0x40A020);
    ArtworkStates states;
    ASSERT_TRUE(changeRecorded(rows, image, states));
    const auto& [old, fresh, oldArtwork, freshArtwork] = states;

    // The folder of one row's original, and on 8.4 on one size folder of the copies.
    const std::string firstPath = *entry(rows[1])->artworkPath();
    std::vector<fs::path> folders{(artworkFolder() / "Originals" / firstPath).parent_path()};
    if (files84_) folders.push_back(artworkFolder() / "Caches" / "320x320");
    int injected = 0, survived = 0, runs = 0, leftovers = 0;
    for (const auto& folder : folders) {
        for (unsigned run = 0; run < 5; ++run) {
            SCOPED_TRACE(folder.string() + " run " + std::to_string(run));
            const int failuresBefore = failuresSoFar();
            restoreTree(backup, libraryFolder());
            reload(rows);
            std::vector<std::pair<std::string, std::string>> selected;
            for (const auto& ip : rows)
                selected.emplace_back(entry(ip)->artworkCacheID().value_or(""), *entry(ip)->artworkPath());
            foundation::NSLogCapture log;
            // The framework makes an original's folder when it is missing; the file writer of 8.4 on does not.
            Vanisher vanisher(folder, 100 + run, !files84_);
            const bool ok = vc().changeAlbumArtToImage(image);
            vanisher.stop();
            if (files84_) {
                ASSERT_FALSE(vanisher.displaced()) << "the writer made an artwork folder";
            }
            injected += vanisher.vanished();
            ++runs;

            expectOldOrNew(states, [&](const std::string& p) { return mayGo(p); });
            const Tree now = snapshot(artworkFolder());
            leftovers += static_cast<int>(now.leftovers.size());
            const Groups nowArtwork = artworkRows();
            for (std::size_t i = 0; i < selected.size(); ++i) {
                const auto& [id, path] = selected[i];
                const std::string original = "Originals/" + path;
                bool complete = now.files.count(original) && fresh.files.at(original) == now.files.at(original);
                if (files84_) {
                    for (const auto& size : MusicLibraryHelper::thumbnailSizes()) {
                        const std::string file = "Caches/" + size + "/" + path;
                        complete = complete && now.files.count(file) && now.files.at(file) == fresh.files.at(file);
                    }
                } else {
                    const auto want = freshArtwork.find(id);
                    const auto have = nowArtwork.find(id);
                    complete = complete && (want == freshArtwork.end() ||
                                            (have != nowArtwork.end() && have->second == want->second));
                }
                if (!complete) {
                    EXPECT_TRUE(log.contains(kRowFailed + id + ")")) << "row " << i << " failed in silence";
                }
                if (!complete && i + 1 == selected.size()) {
                    EXPECT_FALSE(ok);
                }
            }
            if (failuresSoFar() == failuresBefore) ++survived;
        }
    }
    EXPECT_GT(injected, 0);
    std::printf("[ faults   ] vanishing artwork folder on %s: %d runs, %d writer leftovers\n", GetParam(), runs,
                leftovers);
    printCounts(std::string("vanishing artwork folder on ") + GetParam() + " (runs)", runs, survived);
    printCounts(std::string("vanishing artwork folder on ") + GetParam() + " (vanishings)", injected,
                survived == runs ? injected : 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, VanishingArtworkFolderTest, ::testing::Values("9.3", "8.0"), versionTestName);

// ---- the export's archive folder ----

class VanishingExportFolderTest : public FaultExportTest {};

TEST_F(VanishingExportFolderTest, AZippedExportWhoseFolderVanishesSaysSoAndOffersOnlyAWholeArchive) {
    showSongs();
    const std::vector<NSIndexPath> songs = localSongs();
    ASSERT_GE(songs.size(), 6u);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        std::ofstream(songFile(songs[i]), std::ios::binary)
            << exporttest::randomBytes(200000 + 10000 * i, static_cast<unsigned>(i));
    }
    select(songs);
    ASSERT_TRUE(exportZipped());
    const fs::path archive = hostPath(exporttest::kArchivePath);
    const fs::path folder = archive.parent_path();
    const fs::path gone = folder.string() + ".gone";
    const std::string whole = exporttest::readHost(archive);
    EXPECT_EQ(exporttest::archiveEntries(archive).size(), songs.size());
    const std::string last = "the last export, kept whole";

    int injected = 0, survived = 0, runs = 0, offered = 0, leftovers = 0;
    for (unsigned run = 0; run < 12; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int failuresBefore = failuresSoFar();
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << last;
        foundation::NSLogCapture log;
        Vanisher vanisher(folder, 200 + run);
        const bool ok = exportZipped();
        vanisher.stop();
        injected += vanisher.vanished();
        ++runs;
        const bool displaced = vanisher.displaced();
        if (ok) {
            ++offered;
            EXPECT_EQ(exporttest::readHost(archive), whole) << "an archive was offered that is not the whole export";
        } else {
            auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
            ASSERT_TRUE(alert) << "a failed export in silence";
            EXPECT_EQ(alert->message(), "The zip archive could not be written.");
            alert->dismissWithClickedButtonIndexAnimated(0, false);
            // The last archive is where it was, or in the moved folder when the export made a new one.
            const fs::path kept = displaced ? gone / archive.filename() : archive;
            EXPECT_EQ(exporttest::readHost(kept), last) << "the last archive was damaged";
        }
        for (const auto& where : {folder, gone})
            for (const auto& name : exporttest::folderNames(where))
                if (name != archive.filename().string()) {
                    EXPECT_TRUE(isWriterLeftover(name)) << name;
                    ++leftovers;
                    fs::remove(where / name);
                }
        if (displaced) {
            fs::remove_all(folder);
            fs::rename(gone, folder);
        }
        if (failuresSoFar() == failuresBefore) ++survived;
    }
    EXPECT_GT(injected, 0);
    std::printf("[ faults   ] vanishing archive folder: %d runs, %d offered a whole archive, %d hidden leftovers\n",
                runs, offered, leftovers);
    printCounts("vanishing archive folder (runs)", runs, survived);
}

}  // namespace
}  // namespace faulttest
