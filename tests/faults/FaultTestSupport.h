#pragma once
// Shared pieces of the fault tests: a small tmpfs put in place of a device folder and filled to a
// chosen level, file trees compared by content (old or new version, writers' leftovers apart),
// library tables compared group by group, the child program started and killed, and the counts each
// test prints for the record.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/ArtworkTestSupport.h"
#include "support/ExportTestSupport.h"
#include "app/ViewController.h"
#include "support/NoDesktopHome.h"
#include "support/VersionTestName.h"
#include "ui/NSIndexPath.h"
#include "ui/UINavigationController.h"
#include "ui/UIWindow.h"

namespace faulttest {

namespace fs = std::filesystem;

// ---- file trees ----

// A writer's temporary or set-aside file: the atomic writers' hidden ".name.XXXXXX" and ".N.partial",
// the framework's "name.writing.*" and "name.previous.*". Readers never take them for artwork or an
// archive: they look files up by the names the database or the export gives.
// A file's whole contents ("" when it cannot be read).
std::string bytesOf(const fs::path& file);

bool isWriterLeftover(const std::string& fileName);

struct Tree {
    std::map<std::string, std::string> files;  // path under the root -> content digest
    std::vector<std::string> leftovers;        // writers' leftovers, by path under the root
};
// Regular files under root (the fault filler left out).
Tree snapshot(const fs::path& root);

// Replaces the contents of folder (which stays, as it may be a mount point) by a copy of backup's.
void restoreTree(const fs::path& backup, const fs::path& folder);

// ---- a full disk ----

// A tmpfs of `bytes` mounted over an existing folder and given the folder's contents, for the life of
// the object; mounted() is false where mounting is not allowed (the test then skips).
class DiskInPlaceOf {
public:
    DiskInPlaceOf(const fs::path& folder, std::uint64_t bytes);
    ~DiskInPlaceOf();
    DiskInPlaceOf(const DiskInPlaceOf&) = delete;
    DiskInPlaceOf& operator=(const DiskInPlaceOf&) = delete;

    bool mounted() const { return mount_ && mount_->mounted(); }
    std::uint64_t freeBytes() const;
    // Fills the disk with one filler file until `bytes` are left free (to the page).
    void leaveFree(std::uint64_t bytes);
    void unfill();

    static constexpr const char* kFillerName = "fault-filler";

private:
    fs::path folder_;
    std::unique_ptr<exporttest::MountedFolder> mount_;
};

inline constexpr const char* kNoMount = "cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN)";

// ---- library tables ----

// The rows of a query grouped by their first column (every column as text, joined).
using Groups = std::map<std::string, std::multiset<std::string>>;
Groups grouped(const std::vector<apptest::SqlRow>& rows);
// Keys whose group in now is neither its group in before nor in after (a missing group is empty).
std::vector<std::string> mixedGroups(const Groups& before, const Groups& after, const Groups& now);

// ---- the child program ----

struct ChildRun {
    bool ready = false;                      // it got as far as the operation
    bool killed = false;                     // SIGKILLed by us
    int exitCode = -1;                       // when it ended by itself
    std::chrono::microseconds operation{0};  // from "ready" to its last line (or the kill)
    long renames = -1;                       // the renames of the operation, when it ended by itself
};
// Starts faults_child with the arguments (posix_spawn), waits for "ready", then kills it after
// killAfter, or lets it end when none. A child that hangs is killed after the limit and fails the test.
// killAtRename: the child kills itself just before the operation's Nth rename instead.
ChildRun runChild(const std::vector<std::string>& arguments, std::optional<std::chrono::microseconds> killAfter,
                  std::optional<long> killAtRename = std::nullopt,
                  std::chrono::seconds limit = std::chrono::seconds(60));

// The failures the running test has had so far, to tell which injected faults it survived.
inline int failuresSoFar() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// One line for the record: "<test>: N faults injected, M survived" and, when given, how many of the
// writes failed (the others had room enough, or were past the fault).
void printCounts(const std::string& what, int injected, int survived, int failedWrites = -1);

using testsupport::versionTestName;

// ---- temporary folders ----

// For its life, temporary folders (the test devices among them) go to /dev/shm where it is a writable
// folder: the fault tests copy a library back before every fault, which a busy disk makes slow.
class TemporaryFoldersInMemory {
public:
    TemporaryFoldersInMemory();
    ~TemporaryFoldersInMemory();
    TemporaryFoldersInMemory(const TemporaryFoldersInMemory&) = delete;
    TemporaryFoldersInMemory& operator=(const TemporaryFoldersInMemory&) = delete;

private:
    std::optional<std::string> previous_;
    bool changed_ = false;
};

// ---- the artwork fixture ----

// The artwork store and its rows before and after a whole change: what a fault may leave is one or the
// other, file by file and row group by row group.
struct ArtworkStates {
    Tree old, fresh;
    Groups oldArtwork, freshArtwork;
};

class FaultArtworkTest : public apptest::ArtworkTest {
protected:
    TemporaryFoldersInMemory memory_;

    fs::path artworkFolder() const;
    // The folder that holds the database and the artwork store (iTunes_Control/iTunes).
    fs::path libraryFolder() const;

    // The Albums list on a small generated library of the version, its covers 64 pixels wide.
    void useSmallAlbumsList(const char* version, int albums, int songs);

    // Every album with an artwork file of its own, each file once.
    std::vector<ui::NSIndexPath> albumsWithFiles();
    // The list's rows read again and the same rows selected, after the library changed underneath.
    void reload(const std::vector<ui::NSIndexPath>& rows);

    // The artwork rows (token first) and the link tables where they exist.
    Groups artworkRows() const;
    Groups linkRows() const;
    Groups bestRows() const;

    void recordOld(ArtworkStates& states) const;
    void recordFresh(ArtworkStates& states) const;
    // The rows selected and changed to the image in this process, with the states around it; false
    // when the change failed.
    bool changeRecorded(const std::vector<ui::NSIndexPath>& rows, const graphics::UIImageRef& image,
                        ArtworkStates& states);

    // The library after a change of artwork that may have failed at any point, against the states before
    // and after the whole change. mayGo: a file of the old state that may be missing.
    // Adds failures; answers how many files hold their new version.
    int expectOldOrNew(const ArtworkStates& states, const std::function<bool(const std::string&)>& mayGo);
};

// ---- the export fixture ----

// The Songs list of a small 9.3 library of local songs, for the zipped export, with no desktop to hand
// the archive to.
class FaultExportTest : public apptest::AppTest {
protected:
    FaultExportTest();
    ~FaultExportTest() override;

    // The library alone (for a child program that shows its own list).
    void useExportLibrary();
    // The library and its Songs list in a window.
    void showSongs();
    // The list's rows whose song file is on the device.
    std::vector<ui::NSIndexPath> localSongs();
    fs::path songFile(const ui::NSIndexPath& row);
    void select(const std::vector<ui::NSIndexPath>& rows);
    // The export to its end; true when it offered the archive.
    bool exportZipped();

    testsupport::NoDesktopHome home_;  // child programs inherit it too
    std::shared_ptr<lumarc::ViewController> vc_;
    std::shared_ptr<ui::UINavigationController> nav_;
    std::shared_ptr<ui::UIWindow> window_;
};

}  // namespace faulttest
