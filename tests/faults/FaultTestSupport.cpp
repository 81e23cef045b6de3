/*
 * Puts a generated music library through faults and judges what is left. A test records the
 * library before and after one complete change, then repeats the change from a restored copy while
 * the disk fills up or the child program is killed. File trees are reduced to digests and table
 * rows to groups by key, so "old or new" becomes a comparison of maps. The artwork fixture joins
 * these pieces, and needs both states recorded before it can judge a result. The export fixture
 * drives the Songs list in this process, and its window must be shown before rows are read or
 * selected.
 */
#include "FaultTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/MusicLibraryHelper.h"
#include "dispatch/Dispatch.h"
#include "kit/ProgressOverlay.h"
#include "musiclibrary/LibraryLayout.h"
#include "ui/FileHandOff.h"
#include "ui/UIDocumentInteractionController.h"
#include "ui/UIScreen.h"
#include "ui/UITableView.h"

extern char** environ;

namespace faulttest {

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The test is on the name alone, so "a.previous.1" and ".a.partial" both match. A matching file is
// listed by snapshot() but its contents are not compared.
bool isWriterLeftover(const std::string& name) {
    return name.empty() || name.front() == '.' || name.find(".writing.") != std::string::npos ||
           name.find(".previous.") != std::string::npos;
}

namespace {
// The digest is the size and the hash, so an empty file and one that cannot be opened look alike.
// std::hash need only be stable within one run of a program, so digests must not be stored for a
// later run.
std::string digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}
}  // namespace

Tree snapshot(const fs::path& root) {
    Tree tree;
    std::error_code ec;
    // The error_code forms keep the walk from throwing. A root that cannot be opened gives an
    // empty tree, and an error on the way ends the walk with what was gathered so far.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name == DiskInPlaceOf::kFillerName) continue;
        const std::string relative = fs::relative(it->path(), root).string();
        if (isWriterLeftover(name)) {
            tree.leftovers.push_back(relative);
        } else {
            tree.files[relative] = digest(it->path());
        }
    }
    return tree;
}

void restoreTree(const fs::path& backup, const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
    // No overwrite option is given, so a file that could not be removed above makes the copy fail
    // when the backup has one of the same name. The assertion then reports it, but returns only
    // from this function.
    fs::copy(backup, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    ASSERT_FALSE(ec) << "cannot restore " << folder << ": " << ec.message();
}

// ---- a full disk ----

DiskInPlaceOf::DiskInPlaceOf(const fs::path& folder, std::uint64_t bytes) : folder_(folder) {
    // The name is a sibling of the folder, which keeps the rename within one parent. The path must
    // come without a trailing slash: "a/" would give "a/.before-disk", inside the folder itself,
    // and the rename would fail.
    const fs::path aside = folder.string() + ".before-disk";
    std::error_code ec;
    fs::rename(folder, aside, ec);
    // Nothing has been moved yet, so the folder is as it was and mounted() answers false.
    if (ec) return;
    mount_ = std::make_unique<exporttest::MountedFolder>(folder, "size=" + std::to_string(bytes) + ",mode=0755");
    if (mounted()) fs::copy(aside, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    // A failed mount and a failed copy, such as contents larger than the disk, are undone the same
    // way. The mount is dropped first, then the path is cleared, because a rename cannot replace a
    // folder that has contents.
    if (!mounted() || ec) {
        mount_.reset();
        fs::remove_all(folder, ec);
        fs::rename(aside, folder, ec);
        return;
    }
    fs::remove_all(aside, ec);
}

DiskInPlaceOf::~DiskInPlaceOf() {
    // The library's files go with the disk; the folder stays, empty, for the device root's removal.
    mount_.reset();
}

std::uint64_t DiskInPlaceOf::freeBytes() const {
    struct statvfs st {};
    if (::statvfs(folder_.c_str(), &st) != 0) return 0;
    // f_bavail counts blocks of f_frsize bytes: 256 blocks of 4096 bytes are 1048576 bytes. A
    // failed statvfs answers 0, which leaveFree() takes for a disk already full.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

void DiskInPlaceOf::leaveFree(std::uint64_t bytes) {
    // The old filler goes first, so that the level is measured without it and a later call can
    // leave more room than an earlier one.
    unfill();
    const std::uint64_t available = freeBytes();
    if (available <= bytes) return;
    const int fd = ::open((folder_ / kFillerName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // posix_fallocate takes real blocks, where a file merely extended would be sparse and use no
    // room. With 1048576 bytes available and 65536 to leave, it reserves 983040. It returns the
    // error number itself, hence the comparison with 0.
    EXPECT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(available - bytes)), 0);
    ::close(fd);
}

void DiskInPlaceOf::unfill() {
    std::error_code ec;
    fs::remove(folder_ / kFillerName, ec);
}

// ---- library tables ----

Groups grouped(const std::vector<apptest::SqlRow>& rows) {
    Groups groups;
    for (const auto& row : rows) {
        if (row.empty()) continue;
        std::string joined;
        for (const auto& column : row) joined += column + "|";
        // The multiset keeps duplicate rows, so a row written twice differs from the same row
        // written once.
        groups[row[0]].insert(joined);
    }
    return groups;
}

std::vector<std::string> mixedGroups(const Groups& before, const Groups& after, const Groups& now) {
    // Static because the lambda returns a reference to it for a key that a map lacks.
    static const std::multiset<std::string> kNone;
    const auto of = [](const Groups& g, const std::string& key) -> const std::multiset<std::string>& {
        const auto it = g.find(key);
        return it == g.end() ? kNone : it->second;
    };
    // Keys come from all three maps, so a group found only in now is reported too. If A holds x
    // before and y after, a group with both x and y is mixed, while x alone or y alone passes.
    std::set<std::string> keys;
    for (const auto* g : {&before, &after, &now})
        for (const auto& [key, rows] : *g) keys.insert(key);
    std::vector<std::string> mixed;
    for (const auto& key : keys) {
        const auto& rows = of(now, key);
        if (rows != of(before, key) && rows != of(after, key)) mixed.push_back(key);
    }
    return mixed;
}

// ---- the child program ----

ChildRun runChild(const std::vector<std::string>& arguments, std::optional<std::chrono::microseconds> killAfter,
                  std::optional<long> killAtRename, std::chrono::seconds limit) {
    ChildRun run;
    int pipeFds[2];
    // Close-on-exec leaves the child only the copy made as its standard output. The parent closes
    // its own write end after the spawn; while that stayed open, reading would not reach end of
    // file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return run;
    }
    std::vector<std::string> args{FAULTS_CHILD};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of args, so args must be complete before this loop and
    // unchanged until the spawn. The same holds for env and envp below.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // Its log lines would only fill the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    // An inherited setting is dropped, so a run without killAtRename is not killed by a value from
    // the test's own environment. The 22 is the length of the name with its equals sign.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "FAULTS_KILL_AT_RENAME=", 22) != 0) env.emplace_back(*e);
    if (killAtRename) env.push_back("FAULTS_KILL_AT_RENAME=" + std::to_string(*killAtRename));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        return run;
    }

    using Clock = std::chrono::steady_clock;
    // One deadline covers the wait for "ready", the operation and the exit together, not each of
    // them anew.
    const auto deadline = Clock::now() + limit;
    const auto remaining = [&] {
        // Clamped at 0, because poll() takes a negative timeout as a wait without end.
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    std::string out;
    // Answers false on a timeout, an error or end of file. Output is gathered in one string, so a
    // word split between two reads, "rea" and "dy", is still found.
    auto readSome = [&](int timeoutMs) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[256];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    while (out.find("ready\n") == std::string::npos && Clock::now() < deadline) {
        if (!readSome(remaining())) break;
    }
    run.ready = out.find("ready\n") != std::string::npos;
    const auto started = Clock::now();
    if (run.ready && killAfter) {
        std::this_thread::sleep_for(*killAfter);
        // The signal also succeeds on a child that has ended but has not been waited for, so this
        // value is provisional. The exit status below settles it.
        run.killed = ::kill(child, SIGKILL) == 0;
    }
    // The operation ends with its last line, before the process's own ending (which a sanitizer's leak
    // check can make long).
    const auto ended = [&] {
        return out.find("done ") != std::string::npos || out.find("failed ") != std::string::npos;
    };
    while (run.ready && !killAfter && !ended() && Clock::now() < deadline) {
        if (!readSome(remaining())) break;
    }
    run.operation = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    int status = 0;
    pid_t waited = 0;
    // Polled with WNOHANG, since a blocking wait could not keep to the deadline.
    while ((waited = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (waited == 0) {
        ADD_FAILURE() << "the child hangs: killed after " << limit.count() << " s";
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        run.killed = true;
    }
    // The last lines may still be in the pipe when the child has ended, above all after a timed
    // kill, where nothing was read since "ready". They are needed for the count of renames.
    while (readSome(0)) {
    }
    ::close(pipeFds[0]);
    for (const char* word : {"done ", "failed "}) {
        const auto at = out.find(word);
        // The number directly follows the word: "done 12" gives 12. Without either word, renames
        // stays -1.
        if (at != std::string::npos) run.renames = std::atol(out.c_str() + at + std::strlen(word));
    }
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        run.killed = false;  // it ended before the signal came
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        run.killed = true;  // by us, or by itself at its rename
    } else if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child died of signal " << WTERMSIG(status);
    }
    return run;
}

void printCounts(const std::string& what, int injected, int survived, int failedWrites) {
    std::printf("[ faults   ] %s: %d faults injected, %d survived", what.c_str(), injected, survived);
    // A negative failedWrites leaves this part out. With 20 injected and 12 failed it prints 8 as
    // gone through.
    if (failedWrites >= 0) std::printf(" (%d writes failed, %d went through)", failedWrites, injected - failedWrites);
    std::printf("\n");
    std::fflush(stdout);
}

// ---- temporary folders ----

TemporaryFoldersInMemory::TemporaryFoldersInMemory() {
    // Creating entries in a folder needs both write and search permission.
    if (::access("/dev/shm", W_OK | X_OK) != 0) return;
    // Copied into a string, because the setenv below may invalidate the pointer getenv gave.
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    ::setenv("TMPDIR", "/dev/shm", 1);
    changed_ = true;
}

TemporaryFoldersInMemory::~TemporaryFoldersInMemory() {
    if (!changed_) return;
    // A variable that was set but empty is put back as empty, and one that was not set is removed
    // again.
    if (previous_) {
        ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

// ---- the artwork fixture ----

fs::path FaultArtworkTest::artworkFolder() const {
    return hostPath(std::string(musiclibrary::kArtworkFolder));
}

fs::path FaultArtworkTest::libraryFolder() const {
    return artworkFolder().parent_path();
}

void FaultArtworkTest::useSmallAlbumsList(const char* version, int albums, int songs) {
    auto options = optionsFor(version);
    options.albumCount = albums;
    options.songCount = songs;
    options.coverPixels = 64;
    useList(version, lumarc::MusicLibraryHelper::kAlbums, options);
}

std::vector<ui::NSIndexPath> FaultArtworkTest::albumsWithFiles() {
    std::vector<ui::NSIndexPath> rows;
    std::set<std::string> paths;
    for (const auto& ip : allRows()) {
        const auto e = entry(ip);
        // The insert comes last, so only paths that exist and are not empty enter the set. Of two
        // albums sharing a path, the first row is kept.
        if (e && e->artworkPath() && !e->artworkPath()->empty() && paths.insert(*e->artworkPath()).second)
            rows.push_back(ip);
    }
    return rows;
}

// The selection comes last, as the index paths refer to the rows just read again.
void FaultArtworkTest::reload(const std::vector<ui::NSIndexPath>& rows) {
    vc().executeSearchQuery();
    table().reloadData();
    select(rows);
}

Groups FaultArtworkTest::artworkRows() const {
    // Asking for a missing table would be an error, so it counts as having no groups.
    if (query("SELECT name FROM sqlite_master WHERE name = 'artwork'").empty()) return {};
    return grouped(query("SELECT artwork_token, artwork_source_type, relative_path, artwork_type FROM artwork"));
}

Groups FaultArtworkTest::linkRows() const {
    if (query("SELECT name FROM sqlite_master WHERE name = 'artwork_token'").empty()) return {};
    return grouped(
        query("SELECT artwork_token, artwork_source_type, artwork_type, entity_pid, entity_type FROM artwork_token"));
}

Groups FaultArtworkTest::bestRows() const {
    if (query("SELECT name FROM sqlite_master WHERE name = 'best_artwork_token'").empty()) return {};
    // grouped() keys by the first column alone, so the three key columns are joined into one: 12,
    // 0 and 1 become "12/0/1".
    return grouped(
        query("SELECT entity_pid || '/' || entity_type || '/' || artwork_type, available_artwork_token, "
              "fetchable_artwork_token, fetchable_artwork_source_type FROM best_artwork_token"));
}

void FaultArtworkTest::recordOld(ArtworkStates& states) const {
    states.old = snapshot(artworkFolder());
    states.oldArtwork = artworkRows();
}

void FaultArtworkTest::recordFresh(ArtworkStates& states) const {
    states.fresh = snapshot(artworkFolder());
    states.freshArtwork = artworkRows();
}

// The old state is taken before anything is touched. When the change fails, the fresh half of
// states is not filled in and must not be compared against.
bool FaultArtworkTest::changeRecorded(const std::vector<ui::NSIndexPath>& rows, const graphics::UIImageRef& image,
                                      ArtworkStates& states) {
    recordOld(states);
    select(rows);
    if (!vc().changeAlbumArtToImage(image)) return false;
    recordFresh(states);
    return true;
}

// Checks each file, then each group of rows, then that the two agree. It only adds failures and
// goes on, so one call reports every mismatch it meets.
int FaultArtworkTest::expectOldOrNew(const ArtworkStates& states, const std::function<bool(const std::string&)>& mayGo) {
    // These names bind by position to the fields of ArtworkStates. Swapping two fields of the same
    // type there would still compile and exchange old and new here.
    const auto& [old, fresh, oldArtwork, freshArtwork] = states;
    EXPECT_EQ(queryValue("PRAGMA integrity_check"), "ok");
    const Tree now = snapshot(artworkFolder());
    int newer = 0;
    for (const auto& [path, hash] : now.files) {
        const auto before = old.files.find(path);
        const auto after = fresh.files.find(path);
        const bool isOld = before != old.files.end() && before->second == hash;
        const bool isNew = after != fresh.files.end() && after->second == hash;
        EXPECT_TRUE(isOld || isNew) << path << " is neither its old nor its new version";
        // A file that the change leaves identical matches both states and is not counted as newer.
        if (!isOld && isNew) ++newer;
    }
    for (const auto& [path, hash] : old.files) {
        // Only files of the old state are missed here. A file that only the fresh state has may be
        // absent, as the change may not have got that far.
        if (!now.files.count(path)) {
            EXPECT_TRUE(mayGo(path)) << path << " is gone";
        }
    }
    const Groups nowArtwork = artworkRows();
    for (const auto& token : mixedGroups(oldArtwork, freshArtwork, nowArtwork))
        ADD_FAILURE() << "the artwork rows of token " << token << " are neither the old nor the new ones";
    // Rows and files agree: a row's original is there, and a token whose rows are new has its new image.
    for (const auto& row : query("SELECT artwork_token, relative_path FROM artwork WHERE relative_path <> ''")) {
        const std::string file = "Originals/" + row[1];
        if (!old.files.count(file) && !fresh.files.count(file)) continue;  // a row without a file from the start
        if (!now.files.count(file)) {
            ADD_FAILURE() << "the artwork row of " << row[0] << " names " << file << ", which is missing";
            continue;
        }
        const auto o = oldArtwork.find(row[0]);
        const auto n = nowArtwork.find(row[0]);
        const bool rowsChanged = o == oldArtwork.end() || n == nowArtwork.end() || o->second != n->second;
        // The check runs one way: new rows need the new original, while a new original under old
        // rows passes.
        if (rowsChanged && fresh.files.count(file)) {
            EXPECT_EQ(now.files.at(file), fresh.files.at(file)) << "token " << row[0] << ": new rows, old original";
        }
    }
    return newer;
}

FaultExportTest::FaultExportTest() { ui::FileHandOff::resetForTesting(); }

FaultExportTest::~FaultExportTest() { ui::FileHandOff::resetForTesting(); }

void FaultExportTest::useExportLibrary() {
    auto options = librarygen::fixtureLibraryOptions(*librarygen::SystemVersion::parse("9.3"));
    options.songCount = 16;
    options.albumCount = 2;
    options.edgeCases = false;
    useLibrary("9.3", options);
    exporttest::installMainBundle(hostRoot());
    setCloudShown(true);
}

void FaultExportTest::showSongs() {
    useExportLibrary();
    vc_ = lumarc::ViewController::initWithArtworkType(lumarc::MusicLibraryHelper::kSongs);
    nav_ = ui::UINavigationController::initWithRootViewController(vc_);
    window_ = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
    window_->setRootViewController(nav_);
    window_->makeKeyAndVisible();
    loop_.runUntilIdle();
}

std::vector<ui::NSIndexPath> FaultExportTest::localSongs() {
    std::vector<ui::NSIndexPath> out;
    auto& table = *vc_->tableView();
    for (ui::NSInteger s = 0; s < table.numberOfSections(); ++s) {
        for (ui::NSInteger r = 0; r < table.numberOfRowsInSection(s); ++r) {
            const auto media = vc_->getItemAtPosition({s, r})->mediaPath();
            // Rows without a path are passed over, and the path must exist on the host. songFile()
            // dereferences the path unchecked, so it should be given rows from this list.
            if (media && !media->empty() && fs::exists(hostPath("/private/var/mobile/Media/" + *media))) {
                out.emplace_back(s, r);
            }
        }
    }
    return out;
}

fs::path FaultExportTest::songFile(const ui::NSIndexPath& row) {
    return hostPath("/private/var/mobile/Media/" + *vc_->getItemAtPosition(row)->mediaPath());
}

void FaultExportTest::select(const std::vector<ui::NSIndexPath>& rows) {
    vc_->setMultipleSelectionMode(true);
    vc_->tableView()->setEditing(true);
    // In UIKit a selection without an index path clears the current one, so rows of an earlier
    // call do not join the new selection.
    vc_->tableView()->selectRowAtIndexPathAnimatedScrollPosition(std::nullopt, false,
                                                                 ui::UITableViewScrollPosition::None);
    for (const auto& row : rows) {
        vc_->tableView()->selectRowAtIndexPathAnimatedScrollPosition(row, false, ui::UITableViewScrollPosition::None);
    }
}

bool FaultExportTest::exportZipped() {
    if (vc_->docController()) vc_->docController()->dismissMenuAnimated(false);
    // Cleared beforehand, so that a controller found at the end comes from this export.
    vc_->setDocController(nullptr);
    vc_->activityViewForCurrentSelectionsZipped();
    // The empty block waits its turn behind the export's work on that queue. Only then does the
    // loop run what the work handed back, which the checks below depend on.
    dispatch::dispatch_sync(vc_->backgroundThread(), [] {});
    loop_.runUntilIdle();
    EXPECT_FALSE(kit::ProgressOverlay::HUDForView(vc_->view()->superview())) << "the overlay stays";
    return vc_->docController() != nullptr;
}

}  // namespace faulttest
