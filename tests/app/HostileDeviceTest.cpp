// Hostile device roots: generated devices of the versions concerned, each damaged one way (links at a
// step of a store, stored paths with "..", absolute or empty parts, FIFOs where files are read, a
// second process writing the library, hostile titles), then used the way a user would. Each run
// checks that nothing outside the root changed (a canary folder beside it, which links point into),
// that no file of the root changed or vanished except those the rule names, that nothing hung (a
// watchdog), and what the user was told.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DelvoEngine/QueueEditTableViewController.h"
#include "app/MediaFileExport.h"
#include "app/MusicLibraryHelper.h"
#include "foundation/NSLog.h"
#include "foundation/NSURL.h"
#include "librarygen/PhotoLibrary.h"
#include "support/ArtworkTestSupport.h"
#include "support/TempFolder.h"
#include "ui/UIImagePickerController.h"
#include "ui/UITableView.h"

// Declared by hand because the system headers need not declare it. It is handed to posix_spawnp so
// that the sqlite3 child runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using lumarc::MusicLibraryHelper;

// Has no leading slash on purpose: joining an absolute path to hostRoot() with "/" would discard
// the root. The same form also matches the root-relative names that treeOf gives.
constexpr const char* kArtwork = "private/var/mobile/Media/iTunes_Control/iTunes/Artwork";

// Stops the process with a message when not dismissed in time: a hang fails instead of holding the suite.
class Watchdog {
public:
    // The text is moved into the thread's own closure, so the caller's string need not outlive the
    // constructor.
    Watchdog(std::string what, std::chrono::seconds limit)
        : thread_([this, what = std::move(what), limit] {
              std::unique_lock lock(mutex_);
              // Returns the value of done_: true once dismissed, false when the limit passes
              // first. The predicate also covers spurious wakeups and a dismissal that comes
              // before this thread starts to wait, whose notification would otherwise be lost.
              if (!dismissed_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "hostile device: %s hangs (more than %lld s)\n", what.c_str(),
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  // The hung call sits on another thread and cannot be unwound from here, so a
                  // test failure could not be reported in the usual way. Ending the process is
                  // what gets past it.
                  std::abort();
              }
          }) {}
    // Sets the flag under the mutex, so the change cannot slip in between the waiting thread's
    // test of done_ and its sleep. The inner scope releases the mutex before the join; held any
    // longer, the thread could not wake to finish and the join would deadlock.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        dismissed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable dismissed_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

// Every entry below a folder, links not followed: its kind, and its bytes or link target.
using Tree = std::map<std::string, std::string>;
// Compares by content only: times and permissions are not recorded, so a file rewritten with the
// same bytes counts as unchanged. A folder that cannot be opened gives an empty tree, and an error
// while advancing ends the walk with what was gathered so far.
Tree treeOf(const fs::path& folder) {
    Tree tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // symlink_status looks at the link itself. With status, a link to a file would be recorded
        // as that file's bytes, and swapping one for the other would go unnoticed.
        const auto st = it->symlink_status(ec);
        // Computed from the text of the paths alone, so no link is resolved. The result looks like
        // "private/var/mobile/...", the form that check() compares with its prefixes.
        const std::string rel = it->path().lexically_relative(folder).string();
        if (fs::is_symlink(st)) {
            tree[rel] = "link " + fs::read_symlink(it->path(), ec).string();
        } else if (fs::is_regular_file(st)) {
            std::ifstream in(it->path(), std::ios::binary);
            tree[rel] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        } else {
            // FIFOs end up here as "<special>" without being opened; opening one for reading with
            // no writer would block the snapshot itself.
            tree[rel] = fs::is_directory(st) ? "<folder>" : "<special>";
        }
    }
    return tree;
}

class HostileDeviceTest : public apptest::ArtworkTest {
protected:
    // One damaged device in use. check() calls act between two snapshots and under the watchdog,
    // then told after the comparisons. An empty allowed list means that only the fixed places in
    // check() may change; told may be left empty.
    struct Run {
        std::vector<std::string> allowed;  // root-relative paths (or folders, ending in "/") the rule names
        std::function<void()> act;
        std::function<void()> told;  // checks what the user was told
    };

    // The row of the Albums list whose artwork is hostile, with its token and artwork path.
    struct Target {
        ui::NSIndexPath row;
        std::string token, path;
    };
    // Picks the row at position skip among those with artwork, so skip = 1 needs at least two such
    // rows and otherwise gives nullopt. From 8.0 on a row must also have a stored path that is not
    // empty, since the tests damage the files by that path.
    std::optional<Target> albumWithArtwork(std::size_t skip = 0) {
        const float v = systemVersion();
        const auto rows = rowsWhere([v](const lumarc::MediaLibraryDatabaseEntry& e) {
            return !lumarc::ViewController::artworkCacheIdIsEmpty(e.artworkCacheID()) &&
                   (v < 8.0f || (e.artworkPath() && !e.artworkPath()->empty()));
        });
        if (rows.size() <= skip) return std::nullopt;
        auto e = entry(rows[skip]);
        return Target{rows[skip], *e->artworkCacheID(), *e->artworkPath()};
    }
    std::string artworkHost(const std::string& rel) const { return std::string(kArtwork) + "/" + rel; }
    // The files the rule names for a row's artwork: its original and its copy in every size folder.
    std::vector<std::string> rowFiles(const std::string& path) const {
        // The size folders are listed at the time of the call, so a test that adds some must call
        // this afterwards. If Caches cannot be read, only the original is named.
        std::vector<std::string> files{artworkHost("Originals/" + path)};
        std::error_code ec;
        for (const auto& size : fs::directory_iterator(hostRoot() / kArtwork / "Caches", ec))
            files.push_back(artworkHost("Caches/" + size.path().filename().string() + "/" + path));
        return files;
    }

    // A canary folder beside the device root, with a file the root's links lead to.
    fs::path canary() const { return outside_.path() / "canary"; }

    // The order matters: the canary is filled before its snapshot, and both snapshots are taken
    // before act. The temporary stream closes at the end of its statement, so keep.txt has its
    // bytes on disk by then. A link to keep.txt that was made earlier therefore has a target when
    // act runs.
    void check(const std::string& label, const Run& run) {
        SCOPED_TRACE(label);
        fs::create_directories(canary());
        std::ofstream(canary() / "keep.txt") << "outside";
        const Tree canaryBefore = treeOf(canary());
        const Tree before = treeOf(hostRoot());
        {
            // The inner scope limits the 30 seconds to act and to the work it left on the loop.
            // The loop is drained before the second snapshot, so changes made by that work are
            // compared too.
            Watchdog watchdog(label, std::chrono::seconds(30));
            run.act();
            loop_.runUntilIdle();
        }
        EXPECT_EQ(treeOf(canary()), canaryBefore) << "something outside the root changed";
        const Tree after = treeOf(hostRoot());
        // The fixed entries match as prefixes, so "MediaLibrary.sqlitedb-journal" passes along
        // with the database. A run's own entries match exactly unless they end in "/": allowing
        // "a/b.jpeg" does not allow "a/b.jpeg.tmp", so leftover temporary files are reported.
        const auto mayChange = [&](const std::string& name) {
            static const char* const kAlways[] = {
                "private/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb",  // and its side files
                "private/var/log/", "private/var/mobile/Library/Preferences/", "private/var/mobile/tmp/",
                "private/var/tmp/"};
            for (const char* p : kAlways)
                if (name.rfind(p, 0) == 0) return true;
            for (const std::string& p : run.allowed)
                if (name == p || (!p.empty() && p.back() == '/' && name.rfind(p, 0) == 0)) return true;
            return false;
        };
        for (const auto& [name, what] : before) {
            if (mayChange(name)) continue;
            const auto now = after.find(name);
            EXPECT_TRUE(now != after.end()) << name << " vanished";
            if (now != after.end()) {
                // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a failure prints the
                // name and not the whole bytes of two files.
                EXPECT_TRUE(now->second == what) << name << " changed";
            }
        }
        // Catches what the loop above cannot see: names that exist only after the run, such as a
        // file written through a linked folder.
        for (const auto& [name, what] : after)
            EXPECT_TRUE(before.count(name) || mayChange(name)) << name << " appeared";
        // The library is still a database, whatever was tried on it.
        const std::string db = treeOf(hostPath(apptest::kDatabase).parent_path())["MediaLibrary.sqlitedb"];
        // The database is among the names that may change, so the comparison above says nothing
        // about it; this test of its first bytes stands in. A missing file reads as an empty
        // string and a link as "link ...", and both fail.
        EXPECT_EQ(db.rfind("SQLite format 3", 0), 0u) << "the library database was replaced";
        if (run.told) run.told();
    }
    // The image has one flat colour, which lets a test recognise it later by the mean colour of
    // the stored file. The result is dropped here; the test that needs it makes the same two calls
    // itself.
    void changeRow(const Target& t) {
        select({t.row});
        (void)vc().changeAlbumArtToImage(testImage(40, 40, 0x20C040));
    }
    void deleteRow(const Target& t) {
        select({t.row});
        vc().deleteAlbumArt();
    }
    // Asks the controller for each cell directly instead of through the table's layout, so rows
    // that would be off screen are built as well.
    void drawCells() {
        for (const auto& row : allRows()) (void)vc().tableViewCellForRowAtIndexPath(table(), row);
    }

    // A temporary folder of its own, so the canary is not part of the tree taken from hostRoot()
    // and needs its own comparison.
    testsupport::TempFolder outside_;
};

// ---- stored paths -----------------------------------------------------------------------------------

struct StoredPathCase {
    const char* version;
    // Joined with the version to form the test's name, so the pair must be unique among the cases;
    // the same text may return with another version.
    const char* what;
    const char* path;  // the artwork row's new relative_path
    bool change;       // change the artwork, or delete it
};

class HostileStoredPathTest : public HostileDeviceTest, public ::testing::WithParamInterface<StoredPathCase> {};

// The allowed list is empty, so whether the artwork is changed or deleted, no file may be touched
// outside the fixed places. The log message shows that the path was turned down, not merely that
// nothing happened to be found there.
TEST_P(HostileStoredPathTest, AStoredPathLeadingAstrayNamesNoFile) {
    const StoredPathCase c = GetParam();
    useList(c.version, MusicLibraryHelper::kAlbums);
    const auto t = albumWithArtwork();
    ASSERT_TRUE(t);
    // Finds the artwork by token, because the path is what gets overwritten. The values are put
    // into the SQL unescaped, so a case's path must not contain a single quote.
    executeSQL(std::string("UPDATE artwork SET relative_path = '") + c.path + "' WHERE artwork_token = '" + t->token + "'");
    // Loads the rows again so that their entries carry the path just stored. Without it the run
    // would still use the sound path read before the update.
    vc().executeSearchQuery();
    foundation::NSLogCapture log;
    check(std::string(c.what) + " / " + c.version,
          {{}, [&] {
               // Drawing comes first, so the same stored path is met once by reading and once by
               // changing or deleting.
               drawCells();
               c.change ? changeRow(*t) : deleteRow(*t);
           },
           [&] { EXPECT_TRUE(log.contains("refused the stored artwork path")); }});
}

// Taken from Artwork/Originals, "../../MediaLibrary.sqlitedb" climbs to Artwork, then to iTunes,
// and so names the library itself. "./../cd.jpeg" would land in Artwork, beside the Originals
// folder.
INSTANTIATE_TEST_SUITE_P(
    Versions, HostileStoredPathTest,
    ::testing::Values(
        // The library itself: replaced by an image on change, deleted on deletion, before the mend.
        StoredPathCase{"8.0", "dotdot change", "../../MediaLibrary.sqlitedb", true},
        StoredPathCase{"8.3", "dotdot change", "../../MediaLibrary.sqlitedb", true},
        StoredPathCase{"9.3", "dotdot change", "../../MediaLibrary.sqlitedb", true},
        StoredPathCase{"8.0", "dotdot delete", "../../MediaLibrary.sqlitedb", false},
        StoredPathCase{"8.4", "dotdot delete", "../../MediaLibrary.sqlitedb", false},
        StoredPathCase{"8.0", "absolute delete", "/var/mobile/Media/iTunes_Control/iTunes/MediaLibrary.sqlitedb", false},
        StoredPathCase{"8.3", "empty part change", "ab//cd.jpeg", true},
        StoredPathCase{"9.3", "dot part change", "./../cd.jpeg", true}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "dotdot change" at 8.0
        // becomes dotdot_change_8_0. The cast is needed because isalnum is undefined for negative
        // char values.
        std::string name = std::string(info.param.what) + "_" + info.param.version;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// ---- links in the artwork store -----------------------------------------------------------------------

class HostileStoreLinkTest : public HostileDeviceTest, public ::testing::WithParamInterface<const char*> {};

// The link leads to the original of another row, which is not in the allowed list. If the new
// image were written through the link, check() would report that file as changed.
TEST_P(HostileStoreLinkTest, AnOriginalThatIsALinkIsReplacedItselfAndItsTargetKept) {
    useList(GetParam(), MusicLibraryHelper::kAlbums);
    const auto t = albumWithArtwork(), other = albumWithArtwork(1);
    ASSERT_TRUE(t && other);
    // If both rows shared one stored path, the link would point to itself and the file to be kept
    // would also be on the allowed list.
    ASSERT_NE(t->path, other->path);
    const fs::path original = hostPath(originalPath(t->path));
    fs::remove(original);
    fs::create_symlink(hostPath(originalPath(other->path)), original);
    check("original link", {rowFiles(t->path), [&] { changeRow(*t); }, [&] {
              EXPECT_FALSE(fs::is_symlink(fs::symlink_status(original)));
              // Read back through the device path and compared with the colour that changeRow
              // painted, so a file that is merely no longer a link does not pass.
              EXPECT_TRUE(nearColor(meanColor(graphics::UIImage::imageWithData(*readDeviceFile(originalPath(t->path)))),
                                    0x20C040));
          }});
}

// Each linked size folder leads to a file with the same relative path as the row's copy. Code that
// goes through the link while clearing old copies would therefore remove a real file, which the
// comparisons then show.
TEST_P(HostileStoreLinkTest, ASizeFolderThatIsALinkLosesNothingElsewhere) {
    useList(GetParam(), MusicLibraryHelper::kAlbums);
    const auto t = albumWithArtwork();
    ASSERT_TRUE(t);
    // A decoy folder of the root holding a file by the row's path, and one leading out of the root.
    const fs::path decoy = hostRoot() / "private/var/mobile/Decoy";
    fs::create_directories((decoy / t->path).parent_path());
    std::ofstream(decoy / t->path) << "decoy";
    fs::create_directories((canary() / t->path).parent_path());
    std::ofstream(canary() / t->path) << "canary";
    const fs::path caches = hostRoot() / kArtwork / "Caches";
    fs::create_directory_symlink(decoy, caches / "77x77");
    // An absolute target as seen on the device. The host would resolve it from its own root, so it
    // leads to the decoy only when it is resolved against the device root.
    fs::create_directory_symlink("/var/mobile/Decoy", caches / "78x78");
    fs::create_directory_symlink(canary(), caches / "79x79");
    // Called after the links exist, so it also names paths such as Caches/77x77/ plus the row's
    // path. That does not excuse the decoy: treeOf does not descend into links, and the decoy's
    // file appears under its own name, which is not allowed.
    std::vector<std::string> allowed = rowFiles(t->path);
    check("size folder link", {allowed, [&] { changeRow(*t); }, [&] {
                                   EXPECT_TRUE(fs::exists(decoy / t->path));
                                   // The link must also survive as a link, neither removed nor
                                   // replaced by a real folder.
                                   EXPECT_TRUE(fs::is_symlink(fs::symlink_status(caches / "77x77")));
                               }});
}

TEST_P(HostileStoreLinkTest, TheOriginalsFolderAsALinkFailsTheChangeWithoutTouchingAnything) {
    useList(GetParam(), MusicLibraryHelper::kAlbums);
    const auto t = albumWithArtwork();
    ASSERT_TRUE(t);
    const fs::path originals = hostPath(std::string("/") + artworkHost("Originals"));
    fs::rename(originals, hostRoot() / "private/var/mobile/RealOriginals");
    // The target is relative to Artwork, where the link lies: four steps up pass iTunes,
    // iTunes_Control and Media and end in mobile, where RealOriginals now is. The link therefore
    // works and stays within the root, so the change cannot fail merely because it dangles.
    fs::create_directory_symlink("../../../../RealOriginals", originals);
    foundation::NSLogCapture log;
    // Starts as true so that the later EXPECT_FALSE passes only if the call really returned false.
    bool changed = true;
    check("originals link", {{}, [&] {
              select({t->row});
              changed = vc().changeAlbumArtToImage(testImage(40, 40, 0x20C040));
          },
          [&] {
              EXPECT_FALSE(changed);
              EXPECT_TRUE(log.contains("insertArtworkWithImageData:forCacheID: failed"));
          }});
}

INSTANTIATE_TEST_SUITE_P(Versions, HostileStoreLinkTest, ::testing::Values("8.3", "9.3"));

// ---- the device log -------------------------------------------------------------------------------------

TEST_F(HostileDeviceTest, TheLogFileAsALinkOrFIFOOrInALinkedFolderIsNeverWrittenThrough) {
    // Each make receives an empty log folder and a decoy folder that holds victim.txt, and puts
    // one obstacle where the log file or its folder should be.
    struct Case {
        const char* what;
        std::function<void(const fs::path& log, const fs::path& decoy)> make;
    };
    const Case cases[] = {
        {"log file links to a file", [](const fs::path& log, const fs::path& decoy) {
             fs::create_symlink(decoy / "victim.txt", log);
         }},
        {"log file links out of the root", [this](const fs::path& log, const fs::path&) {
             // The target lies in the canary folder, so writing through this link shows in the
             // canary's comparison and not in the root's.
             fs::create_symlink(canary() / "keep.txt", log);
         }},
        {"log file is a FIFO", [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); }},
        {"log folder is a link", [](const fs::path& log, const fs::path& decoy) {
             // The folder has to go before a link can take its name. A log file created through
             // that link would show up in the decoy as a new name.
             fs::remove_all(log.parent_path());
             fs::create_directory_symlink(decoy, log.parent_path());
         }},
    };
    useList("9.3", MusicLibraryHelper::kAlbums);
    for (const Case& c : cases) {
        const fs::path log = hostPath(std::string(foundation::kSystemLogPath));
        // Lies outside the places where check() permits changes, so a single byte written to it is
        // reported.
        const fs::path decoy = hostRoot() / "private/var/mobile/Decoy";
        std::error_code ec;
        fs::remove_all(decoy, ec);
        // Clears the obstacle left by the case before; create_symlink and mkfifo both fail on a
        // name that exists.
        fs::remove_all(log.parent_path(), ec);
        fs::create_directories(log.parent_path());
        fs::create_directories(decoy);
        std::ofstream(decoy / "victim.txt") << std::string(3000, 'v');
        c.make(log, decoy);
        // Written at its size limit too, so that the move aside is tried.
        check(c.what, {{}, [&] {
                           // Three messages of 700,000 characters make 2,100,000 in all, so at
                           // least one comes when the log already holds a lot.
                           for (int i = 0; i < 3; ++i) foundation::NSLog("%s", std::string(700000, 'x'));
                       },
                       {}});
    }
}

// ---- FIFOs where files are read ---------------------------------------------------------------------

TEST_F(HostileDeviceTest, AnOriginalThatIsAFIFOShowsNoImageAndIsReplacedByTheChange) {
    // Opening a FIFO for reading blocks while nobody writes to it, so a plain read during drawing
    // would hang until the watchdog ends the process. The original is on the allowed list, which
    // lets it turn from a FIFO into a regular file.
    useList("9.3", MusicLibraryHelper::kAlbums);
    const auto t = albumWithArtwork();
    ASSERT_TRUE(t);
    const fs::path original = hostPath(originalPath(t->path));
    fs::remove(original);
    ASSERT_EQ(::mkfifo(original.c_str(), 0644), 0);
    check("original FIFO", {rowFiles(t->path), [&] {
              drawCells();
              changeRow(*t);
          },
          [&] { EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(original))); }});
}

TEST_F(HostileDeviceTest, ASongFileThatIsAFIFOIsLeftOutOfTheZippedExportWhichEnds) {
    useList("9.3", MusicLibraryHelper::kSongs);
    std::vector<std::shared_ptr<lumarc::MediaLibraryDatabaseEntry>> rows;
    for (const auto& row : allRows())
        if (entry(row)->mediaPath()) rows.push_back(entry(row));
    ASSERT_GE(rows.size(), 2u);
    // Built while both songs are still regular files, so the list is known to hold two items and
    // the FIFO is first met by the archive writer.
    auto items = lumarc::mediaFileExportItems({rows[0], rows[1]});
    ASSERT_EQ(items.size(), 2u);
    const fs::path song = hostPath(items[0].sourcePath);
    fs::remove(song);
    ASSERT_EQ(::mkfifo(song.c_str(), 0644), 0);
    // Done before check() takes its first snapshot, so the folder itself does not count as having
    // appeared.
    ASSERT_TRUE(lumarc::createMediaFileExportFolder(lumarc::mediaFileExportArchiveFolder()));
    lumarc::MediaFileArchiveResult result;
    // A song that cannot be read must not spoil the rest: the archive is still closed, and the
    // failed titles hold exactly the FIFO's song, so the second one went through.
    check("song FIFO", {{}, [&] { result = lumarc::writeMediaFileArchive(items, lumarc::mediaFileExportArchivePath()); },
                        [&] {
                            EXPECT_TRUE(result.closed);
                            EXPECT_EQ(result.failedTitles, std::vector<std::string>{items[0].title});
                        }});
}

TEST_F(HostileDeviceTest, APhotoThatIsAFIFOOrUndecodableIsToldInAnAlertAndChangesNothing) {
    useList("9.3", MusicLibraryHelper::kAlbums);
    auto& delegate = installAppDelegate();
    const auto photos = librarygen::generatePhotoLibrary(hostRoot());
    ASSERT_TRUE(photos && photos->size() >= 2);
    const fs::path fifo = hostPath(photos->at(0).devicePath);
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Still a regular file that opens and reads without trouble, so this photo fails at decoding,
    // while the first fails at reading.
    std::ofstream(hostPath(photos->at(1).devicePath), std::ios::trunc) << "not a picture";
    const auto t = albumWithArtwork();
    ASSERT_TRUE(t);
    // Both failures must give the same alert. The row is selected anew for each photo, and the
    // empty allowed list requires that the artwork files stay as they were.
    for (std::size_t i = 0; i < 2; ++i) {
        select({t->row});
        ui::UIImagePickerController picker;
        ui::UIImagePickerControllerMediaInfo info;
        // Only the reference URL is set, so the controller has no picture at hand and must get to
        // the file through it.
        info.referenceURL = foundation::NSURL::URLWithString(photos->at(i).assetURL());
        check("photo " + std::to_string(i), {{}, [&] { vc().imagePickerControllerDidFinishPickingMediaWithInfo(picker, info); },
                                              [&] {
                                                  EXPECT_EQ(frontAlertMessage(),
                                                            "The photo cannot be read, so the artwork was not changed.");
                                                  EXPECT_EQ(delegate.interstitials, 0);
                                              }});
    }
}

// ---- a second process writing the library ---------------------------------------------------------------

TEST_F(HostileDeviceTest, ListsWaitForAnotherProcessWritingTheLibrary) {
    useList("9.3", MusicLibraryHelper::kAlbums);
    // Counted before the lock is taken, as the number of rows the list must show again afterwards.
    const std::size_t listed = allRows().size();
    ASSERT_GT(listed, 0u);
    // The other process: the sqlite3 program holds a write lock for half a second, then commits.
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // The child must not keep the writing end of its own input. With it open, sqlite3 would not
    // see the end of its input after the parent closes its copy, and the waitpid below would not
    // return.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const std::string db = hostPath(apptest::kDatabase).string();
    // The const_casts only satisfy the signature of posix_spawnp. The array points into db, which
    // has to live until the call is made.
    char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>(db.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawnp(&child, "sqlite3", &actions, nullptr, argv, environ), 0);
    // Once the child runs, the parent closes the two ends that belong to it. If it kept
    // fromChild[1], the read loop could not see the end of the output when the child dies early,
    // and would wait without end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // "locked" is printed after the lock is held and before the pause, so seeing it means about
    // half a second of locked time has begun. The update writes back the values already there and
    // leaves the ratings as they are.
    const std::string script =
        "BEGIN EXCLUSIVE;\nUPDATE album SET user_rating = user_rating;\n.print locked\n.system sleep 0.5\nCOMMIT;\n";
    ASSERT_EQ(::write(toChild[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ::close(toChild[1]);
    std::string out;
    char buf[64];
    // The word may arrive split over several reads, so the search runs over everything gathered.
    // The loop also stops at the end of the output or on an error, and the assertion below tells
    // these apart from success.
    for (ssize_t n; out.find("locked") == std::string::npos && (n = ::read(fromChild[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ASSERT_NE(out.find("locked"), std::string::npos);

    // The query starts while the other process holds the lock. Getting the full number of rows and
    // no alert shows that it waited instead of giving up.
    check("second process", {{}, [&] { vc().executeSearchQuery(); vc().tableView()->reloadData(); },
                             [&] {
                                 EXPECT_EQ(allRows().size(), listed);
                                 EXPECT_EQ(frontAlertMessage(), std::nullopt);
                             }});
    // The child is waited for before its output pipe is closed, so that anything it still prints
    // does not meet a closed pipe.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fromChild[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// ---- hostile titles ---------------------------------------------------------------------------------------

TEST_F(HostileDeviceTest, HostileTitlesGiveExportNamesWithoutControlOrFormatCharacters) {
    useList("9.3", MusicLibraryHelper::kSongs);
    // Only one song is renamed: the lowest item_pid that has a location, so that there is a file
    // to export. The char() calls insert a right-to-left override, an escape, a line feed and a
    // zero width space.
    executeSQL("UPDATE item_extra SET title = 'Party at 3' || char(8238) || '3pm.exe' || char(27) || '[2J' || "
               "char(10) || 'fake row' || char(8203) WHERE item_pid = (SELECT min(item_pid) FROM item_extra "
               "WHERE location <> '')");
    vc().executeSearchQuery();
    vc().tableView()->reloadData();
    std::vector<std::shared_ptr<lumarc::MediaLibraryDatabaseEntry>> rows;
    for (const auto& row : allRows())
        if (entry(row)->title() && entry(row)->title()->find("Party at 3") != std::string::npos) rows.push_back(entry(row));
    ASSERT_EQ(rows.size(), 1u);
    std::vector<lumarc::MediaFileExportItem> items;
    check("hostile title", {{}, [&] { items = lumarc::mediaFileExportItems(rows); }, [&] {
                                ASSERT_EQ(items.size(), 1u);
                                // The four inserted characters are dropped with nothing put in
                                // their place: "3" meets "3pm.exe", and "[2J" stays as harmless
                                // text once its escape is gone. Only the start is compared, up to
                                // the dot, because the extension depends on the song.
                                EXPECT_EQ(items[0].fileName.rfind("Party at 33pm.exe[2Jfake row.", 0), 0u)
                                    << items[0].fileName;
                            }});
}

}  // namespace
