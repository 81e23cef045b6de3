// A change of artwork killed in the middle: a child process changes the artwork of every album of a
// generated library and is killed (SIGKILL) while it writes, at several points. Afterwards every
// artwork file is either its old or its new version, whole, the library database passes SQLite's
// check and still lists every album, and a change run to its end afterwards succeeds.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "support/ArtworkTestSupport.h"
#include "app/MusicLibraryHelper.h"
#include "musiclibrary/LibraryLayout.h"
#include "support/VersionTestName.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using lumarc::MediaLibraryDatabaseEntry;
using lumarc::MusicLibraryHelper;
using ui::NSIndexPath;

// Artwork files by their path under the Artwork folder. Names that begin with "." are a writer's
// temporary files, which no reader looks at.
using Snapshot = std::map<std::string, std::size_t>;

std::size_t contentHash(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

Snapshot snapshot(const fs::path& artwork) {
    Snapshot files;
    for (const auto& e : fs::recursive_directory_iterator(artwork)) {
        if (!e.is_regular_file() || e.path().filename().string().front() == '.') continue;
        files[fs::relative(e.path(), artwork).string()] = contentHash(e.path());
    }
    return files;
}

// How many of the originals differ in time or size from what they were.
struct Stamp {
    fs::file_time_type time;
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
};
std::map<std::string, Stamp> stamps(const fs::path& originals) {
    std::map<std::string, Stamp> result;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(originals, ec)) {
        if (!e.is_regular_file(ec) || e.path().filename().string().front() == '.') continue;
        result[e.path().string()] = {e.last_write_time(ec), e.file_size(ec)};
    }
    return result;
}
int changedSince(const std::map<std::string, Stamp>& before, const fs::path& originals) {
    int changed = 0;
    for (const auto& [path, stamp] : stamps(originals)) {
        const auto old = before.find(path);
        if (old == before.end() || !(old->second == stamp)) ++changed;
    }
    return changed;
}

class ArtworkCrashTest : public ArtworkTest, public ::testing::WithParamInterface<const char*> {
protected:
    fs::path artworkFolder() const { return hostPath(std::string(musiclibrary::kArtworkFolder)); }

    // Forks a child that changes the artwork of the rows and kills it once `after` originals changed.
    // False when the child ended before that.
    bool killChangeMidway(const std::vector<NSIndexPath>& rows, const graphics::UIImageRef& image, int after) {
        const auto before = stamps(artworkFolder() / "Originals");
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child == 0) {
            // The log lines of the change would only fill the test's output.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            select(rows);
            const bool ok = vc().changeAlbumArtToImage(image);
            _exit(ok ? 0 : 1);
        }
        if (child < 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool killed = false;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) return false;  // it finished first
            if (changedSince(before, artworkFolder() / "Originals") >= after) {
                kill(child, SIGKILL);
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!killed) kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        return killed;
    }
};

TEST_P(ArtworkCrashTest, AKilledChangeLeavesEveryFileOldOrNewAndTheLibraryConsistent) {
    auto options = optionsFor(GetParam());
    options.albumCount = 36;
    options.songCount = 90;
    options.coverPixels = 48;
    useList(GetParam(), MusicLibraryHelper::kAlbums, options);
    const bool files84 = systemVersion() >= 8.39f;

    // Every album with an original of its own.
    std::vector<NSIndexPath> rows;
    std::set<std::string> paths;
    for (const auto& ip : allRows()) {
        auto e = entry(ip);
        if (e->artworkPath() && !e->artworkPath()->empty() && paths.insert(*e->artworkPath()).second)
            rows.push_back(ip);
    }
    ASSERT_GE(rows.size(), 20u);
    const std::size_t listed = vc().mediaLibraryDatabaseItems().size();
    const Snapshot old = snapshot(artworkFolder());
    // Large enough that writing a row takes a while.
    const auto image = testImage(files84 ? 1600 : 600, files84 ? 1600 : 600, 0x2060C0);

    std::vector<Snapshot> afterKills;
    const int total = static_cast<int>(rows.size());
    // Kills at several points, each time from a library left by the kill before.
    for (const int after : {1, 2, total / 6, total / 4, total / 3, total / 2}) {
        SCOPED_TRACE(after);
        ASSERT_TRUE(killChangeMidway(rows, image, after)) << "the change ended before it could be killed";
        afterKills.push_back(snapshot(artworkFolder()));
        // The library opens, passes its check and lists what it listed.
        EXPECT_EQ(queryValue("PRAGMA integrity_check"), "ok");
        vc().executeSearchQuery();
        EXPECT_EQ(vc().mediaLibraryDatabaseItems().size(), listed);
        if (!files84) {
            // Every artwork row's original is there.
            for (const auto& row : query("SELECT relative_path FROM artwork WHERE relative_path <> ''")) {
                if (old.count("Originals/" + row[0])) {
                    EXPECT_TRUE(fs::exists(artworkFolder() / "Originals" / row[0])) << row[0];
                }
            }
        }
        vc().executeSearchQuery();
        table().reloadData();
    }

    // Run to its end, the change writes every file anew: these are the new versions.
    select(rows);
    ASSERT_TRUE(vc().changeAlbumArtToImage(image));
    const Snapshot fresh = snapshot(artworkFolder());
    // A copy the change does not write is a stale one once its original is replaced, and goes.
    const auto& sizes = MusicLibraryHelper::thumbnailSizes();
    const auto mayGo = [&](const std::string& path) {
        if (path.rfind("Caches/", 0) != 0) return false;
        if (!files84) return true;
        const std::string size = path.substr(7, path.find('/', 7) - 7);
        return std::find(sizes.begin(), sizes.end(), size) == sizes.end();
    };
    for (const auto& [path, hash] : old) {
        if (!mayGo(path)) {
            ASSERT_TRUE(fresh.count(path)) << path;
        }
    }

    // Each file after each kill: its old version or its new one, never anything else.
    for (std::size_t k = 0; k < afterKills.size(); ++k) {
        std::size_t changed = 0;
        for (const auto& [path, hash] : afterKills[k]) {
            const auto before = old.find(path);
            const auto after = fresh.find(path);
            const bool isOld = before != old.end() && before->second == hash;
            const bool isNew = after != fresh.end() && after->second == hash;
            EXPECT_TRUE(isOld || isNew) << "kill " << k << ": " << path << " is neither its old nor its new version";
            if (!isOld) ++changed;
        }
        for (const auto& [path, hash] : old) {
            if (!afterKills[k].count(path)) {
                EXPECT_TRUE(mayGo(path)) << "kill " << k << ": " << path << " is gone";
            }
        }
        EXPECT_GT(changed, 0u) << "kill " << k;
    }
    // The kills came in the middle: the last one left rows not yet written.
    std::size_t untouched = 0;
    for (const auto& path : paths) {
        const auto key = "Originals/" + path;
        if (afterKills.back().at(key) == old.at(key)) ++untouched;
    }
    EXPECT_GT(untouched, 0u);
}

INSTANTIATE_TEST_SUITE_P(Versions, ArtworkCrashTest, ::testing::Values("9.3", "8.0"), testsupport::versionTestName);

}  // namespace
}  // namespace apptest
