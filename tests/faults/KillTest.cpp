// Processes killed at random points: the child program (child/FaultChild.cpp) runs a change of
// artwork on every album, or a zipped export of every song, on a generated device, and is SIGKILLed
// after a random delay spread over the operation's length (measured first; seeded). After each kill
// every file is whole (its old or its new version; the archive absent, the old one, or the complete
// new one), the database passes its check, and rows and files agree.
//
// A killed atomic write leaves its hidden temporary (".name.XXXXXX") or the framework's set-aside
// "name.writing.*" / "name.previous.*" beside the target. No reader takes them for real files: the
// artwork is found by the database's relative paths and the list's size folders, the archive by its
// name. The tests count them and check that each such name is one a writer makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

#include "FaultTestSupport.h"
#include "app/MusicLibraryHelper.h"
#include "graphics/UIImage.h"
#include "support/NoDesktopHome.h"

namespace faulttest {
namespace {

using lumarc::MusicLibraryHelper;
using std::chrono::microseconds;

// Delays spread evenly over [0, 1.1 x length], shuffled by the seed: the kills come at every stage of
// the operation, and some after its end.
std::vector<microseconds> killDelays(microseconds length, int count, unsigned seed) {
    std::vector<microseconds> delays;
    std::mt19937 rng(seed);
    const double span = static_cast<double>(length.count()) * 1.1 / count;
    for (int i = 0; i < count; ++i) {
        std::uniform_real_distribution<double> within(0, span);
        delays.emplace_back(static_cast<long long>(span * i + within(rng)));
    }
    std::shuffle(delays.begin(), delays.end(), rng);
    return delays;
}

class KillArtworkTest : public FaultArtworkTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool mayGo(const std::string& path) const {
        if (path.rfind("Caches/", 0) != 0) return false;
        if (systemVersion() < 8.39f) return true;
        const std::string size = path.substr(7, path.find('/', 7) - 7);
        const auto& sizes = MusicLibraryHelper::thumbnailSizes();
        return std::find(sizes.begin(), sizes.end(), size) == sizes.end();
    }
    void prepare();

    fs::path backup_;
    std::vector<std::string> args_;
    ArtworkStates states_;
    ChildRun whole_;
};

// The fixture's device, its library set aside, the new cover's file, and the whole change run once:
// its new versions, length and renames.
void KillArtworkTest::prepare() {
    useSmallAlbumsList(GetParam(), 10, 30);
    ASSERT_GE(albumsWithFiles().size(), 6u);
    backup_ = hostRoot() / "library-before";
    fs::copy(libraryFolder(), backup_, fs::copy_options::recursive);
    const fs::path imageFile = hostRoot() / "new-cover.png";
    const auto png = graphics::UIImagePNGRepresentation(testImage(400, 400, 0xA04020));
    ASSERT_TRUE(png);
    std::ofstream(imageFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    args_ = {"change", hostRoot().string(), imageFile.string()};
    recordOld(states_);
    whole_ = runChild(args_, std::nullopt);
    ASSERT_TRUE(whole_.ready);
    ASSERT_EQ(whole_.exitCode, 0) << "the change failed";
    recordFresh(states_);
    ASSERT_NE(states_.fresh.files, states_.old.files);
}

TEST_P(KillArtworkTest, AChangeKilledAtRandomPointsLeavesEveryFileWholeAndTheLibraryConsistent) {
    prepare();
    if (HasFatalFailure()) return;
    const auto& fresh = states_.fresh;
    const auto& whole = whole_;
    const auto& args = args_;
    const auto& backup = backup_;

    int injected = 0, survived = 0, leftovers = 0, midway = 0;
    for (const microseconds delay : killDelays(whole.operation, 30, 4242)) {
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        const int failuresBefore = failuresSoFar();
        restoreTree(backup, libraryFolder());
        const ChildRun run = runChild(args, delay);
        ASSERT_TRUE(run.ready);
        if (!run.killed) {
            EXPECT_EQ(run.exitCode, 0);
        }
        ++injected;
        const int newer =
            expectOldOrNew(states_, [&](const std::string& p) { return mayGo(p); });
        const Tree now = snapshot(artworkFolder());
        leftovers += static_cast<int>(now.leftovers.size());
        if (newer > 0 && now.files != fresh.files) ++midway;
        if (failuresSoFar() == failuresBefore) ++survived;
    }
    EXPECT_GT(midway, 0) << "no kill came in the middle of the change";
    std::printf(
        "[ faults   ] kill, artwork change on %s: change takes %lld ms; %d kills in mid-change; %d writer leftovers\n",
        GetParam(), static_cast<long long>(whole.operation.count() / 1000), midway, leftovers);
    printCounts(std::string("kill, artwork change on ") + GetParam(), injected, survived);
}

// The kills that random delays rarely hit: just before a rename, where a writer puts a file in place
// (and the framework first sets the old one aside). Pairs of neighbouring renames spread over the change.
TEST_P(KillArtworkTest, AChangeKilledJustBeforeItsRenamesLeavesEveryFileWholeAndTheLibraryConsistent) {
    prepare();
    if (HasFatalFailure()) return;
    ASSERT_GT(whole_.renames, 2);
    std::set<long> points;
    for (long i = 0; i < 8; ++i) {
        const long n = 1 + i * (whole_.renames - 2) / 7;
        points.insert(n);
        points.insert(n + 1);
    }
    int injected = 0, survived = 0, leftovers = 0;
    for (const long n : points) {
        SCOPED_TRACE("killed before rename " + std::to_string(n) + " of " + std::to_string(whole_.renames));
        const int failuresBefore = failuresSoFar();
        restoreTree(backup_, libraryFolder());
        const ChildRun run = runChild(args_, std::nullopt, n);
        ASSERT_TRUE(run.ready);
        EXPECT_TRUE(run.killed) << "it ended before rename " << n;
        ++injected;
        expectOldOrNew(states_, [&](const std::string& p) { return mayGo(p); });
        leftovers += static_cast<int>(snapshot(artworkFolder()).leftovers.size());
        if (failuresSoFar() == failuresBefore) ++survived;
    }
    std::printf(
        "[ faults   ] kill before a rename, artwork change on %s: %ld renames in the change; %d writer leftovers\n",
        GetParam(), whole_.renames, leftovers);
    printCounts(std::string("kill before a rename, artwork change on ") + GetParam(), injected, survived);
}

INSTANTIATE_TEST_SUITE_P(Versions, KillArtworkTest, ::testing::Values("9.3", "8.0"), versionTestName);

// ---- the zipped export ----

class KillExportTest : public FaultExportTest {
protected:
    TemporaryFoldersInMemory memory_;
};

TEST_F(KillExportTest, AZippedExportKilledAtRandomPointsLeavesNoArchiveTheOldOneOrTheWholeNewOne) {
    useExportLibrary();
    // Song files of some size, so that the archive takes a while to write.
    int songs = 0;
    for (const auto& entry :
         fs::recursive_directory_iterator(hostPath("/private/var/mobile/Media/iTunes_Control/Music"))) {
        if (!entry.is_regular_file()) continue;
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc)
            << exporttest::randomBytes(400000, static_cast<unsigned>(songs));
        ++songs;
    }
    ASSERT_GE(songs, 6);
    const fs::path archive = hostPath(exporttest::kArchivePath);
    const std::vector<std::string> args{"export", hostRoot().string()};

    const ChildRun whole = runChild(args, std::nullopt);
    ASSERT_TRUE(whole.ready);
    ASSERT_EQ(whole.exitCode, 0) << "the export failed";
    const std::string fresh = exporttest::readHost(archive);
    EXPECT_GE(static_cast<int>(exporttest::archiveEntries(archive).size()), songs);
    const std::string last = "the last export, kept whole";

    int injected = 0, survived = 0, leftovers = 0, absent = 0, oldKept = 0, newWhole = 0;
    for (const microseconds delay : killDelays(whole.operation, 30, 777)) {
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        const int failuresBefore = failuresSoFar();
        // Every other run has no archive from before.
        if (injected % 2 == 0) {
            std::ofstream(archive, std::ios::binary | std::ios::trunc) << last;
        } else {
            fs::remove(archive);
        }
        const bool hadOld = fs::exists(archive);
        const ChildRun run = runChild(args, delay);
        ASSERT_TRUE(run.ready);
        if (!run.killed) {
            EXPECT_EQ(run.exitCode, 0);
        }
        ++injected;
        if (!fs::exists(archive)) {
            EXPECT_FALSE(hadOld) << "the last archive was lost";
            ++absent;
        } else {
            const std::string now = exporttest::readHost(archive);
            if (hadOld && now == last) {
                ++oldKept;
            } else {
                EXPECT_EQ(now, fresh) << "the archive is neither the old nor the whole new one";
                ++newWhole;
            }
        }
        for (const auto& name : exporttest::folderNames(archive.parent_path())) {
            if (name == archive.filename().string()) continue;
            EXPECT_TRUE(isWriterLeftover(name)) << name;
            ++leftovers;
            fs::remove(archive.parent_path() / name);
        }
        if (failuresSoFar() == failuresBefore) ++survived;
    }
    std::printf(
        "[ faults   ] kill, zipped export: export takes %lld ms; archive absent %d, old %d, whole new %d; "
        "%d hidden leftovers\n",
        static_cast<long long>(whole.operation.count() / 1000), absent, oldKept, newWhole, leftovers);
    EXPECT_GT(absent + oldKept, 0) << "no kill came before the archive was in place";
    printCounts("kill, zipped export", injected, survived);
}

}  // namespace
}  // namespace faulttest
