// The file browser over hostile app folders: names with invalid UTF-8, line feeds or 255 bytes, FIFOs
// and sockets without extension, links to folders and files outside the device root, link loops.
// Invariants: the listing ends and shows only what its rules accept; a deletion removes exactly the
// row's file (links to files are not shown, links to folders cannot be deleted); nothing outside the
// root is touched (a canary folder).

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DelvoEngine/FilesTableViewController.h"
#include "SearchFixture.h"
#include "dispatch/Dispatch.h"
#include "foundation/NSUserDefaults.h"
#include "support/TempFolder.h"
#include "ui/UINavigationController.h"

namespace {

namespace fs = std::filesystem;
using delvo::FilesTableViewController;
using ui::NSIndexPath;
using Names = std::set<std::string>;

// Hooks that leave the browser to its own behaviour: apart from the last two overrides that do
// something, the bodies are empty. One object implements both hook interfaces, so the fixture
// registers the same pointer twice.
class QuietHooks : public delvo::ContentProductHooks, public delvo::FilesProductHooks {
public:
    void initHelper(delvo::ContentTableViewController&) override {}
    void viewDidLoadHelper(delvo::ContentTableViewController&) override {}
    void initActionSheetMenusHelper(delvo::ContentTableViewController&) override {}
    void actionSheetHelperClickedButtonAtIndex(delvo::ContentTableViewController&, ui::UIActionSheet&, ui::NSInteger) override {}
    void helperForAlertViewDidDismissWithButtonIndex(delvo::ContentTableViewController&, ui::UIAlertView&, ui::NSInteger) override {}
    void defaultOpenFileView(FilesTableViewController&) override {}
    std::shared_ptr<ui::UITableViewCell> helperForTableViewCellForRowAtIndexPathWithFile(FilesTableViewController&, ui::UITableView&,
                                                                                       std::shared_ptr<ui::UITableViewCell> cell,
                                                                                       const NSIndexPath&, const std::string&) override {
        // Handing the same cell back keeps the row as the engine built it.
        return cell;
    }
    void defaultSelectRowActionAtIndexPath(FilesTableViewController&, const std::optional<NSIndexPath>&) override {}
    // The count has to go back to 0 here, or the next tap would be counted on top of the double
    // tap.
    void doubleTap(FilesTableViewController& browser) override { browser.setTapCount(0); }
};

// Every path below a folder with its type and contents (a link by its stored destination), to show
// that nothing there changed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // For the canary this gives "keep.mp3" -> "file canary", "inner" -> "other" and
    // "inner/deep.mp3" -> "file canary deep". A folder's own entry holds no contents, since its
    // items get entries of their own.
    std::map<std::string, std::string> items;
    std::error_code ec;
    // With default options the iterator does not descend into links to folders, so a loop cannot
    // make the walk endless. The error code form ends the walk on an error instead of throwing.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // symlink_status reads the item itself; status() would follow a link and report the type
        // of its destination.
        const auto status = it->symlink_status();
        std::string what;
        if (fs::is_symlink(status)) what = "link " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(status)) {
            // Opened only after the type check: opening a FIFO for reading would block until a
            // writer came.
            std::ifstream in(it->path(), std::ios::binary);
            what = "file " + std::string(std::istreambuf_iterator<char>(in), {});
        } else what = "other";
        items[fs::relative(it->path(), root).string()] = what;
    }
    return items;
}

// Builds a device root through SearchFixture and a canary folder of its own outside it, then
// compares the canary before and after every test. Tests go through show() for a browser with a
// finished listing, shown() and rowOf() to read its rows, and deleteRow() to delete one as a user
// would.
class FilesTableViewControllerHostileBrowserTest : public enginetest::SearchFixture {
protected:
    FilesTableViewControllerHostileBrowserTest() {
        // The browser stores its last path in the user defaults, so a value from an earlier test
        // must not carry over.
        foundation::NSUserDefaults::resetStandardUserDefaults();
        // The hooks are set on the classes, not on a browser, and must be in place before show()
        // makes the first one. hooks_ already exists here, because member initializers run before
        // the constructor's body.
        delvo::ContentTableViewController::setProductHooks(hooks_);
        FilesTableViewController::setFilesProductHooks(hooks_);
        // The canary: a folder beside the device root, which links in the device name.
        std::ofstream(canary_.path() / "keep.mp3", std::ios::binary) << "canary";
        fs::create_directories(canary_.path() / "inner");
        std::ofstream(canary_.path() / "inner" / "deep.mp3", std::ios::binary) << "canary deep";
        // Taken after the last write to the canary; anything written later would count as a
        // change.
        before_ = snapshot(canary_.path());
    }
    ~FilesTableViewControllerHostileBrowserTest() override {
        // Members are destroyed after this body, so the canary folder still exists here. EXPECT is
        // needed, because googletest's ASSERT macros cannot be used in a destructor.
        EXPECT_EQ(snapshot(canary_.path()), before_) << "the canary outside the device root changed";
        // Clears the shared registration, so that no later test reaches the hooks of this one.
        delvo::ContentTableViewController::setProductHooks(nullptr);
        FilesTableViewController::setFilesProductHooks(nullptr);
        foundation::NSUserDefaults::resetStandardUserDefaults();
    }

    // Maps "/t/pipe" to <host root>/t/pipe. The first slash has to go: appending an absolute path
    // with the / operator would replace the host root. devicePath must therefore start with a
    // slash; substr(1) throws on an empty string.
    fs::path host(const std::string& devicePath) { return device_.hostRoot() / devicePath.substr(1); }
    // Makes a FIFO or a socket file at a device path. The ASSERT macros need a void function and
    // leave only this one, so a failure is recorded while the calling test goes on.
    void special(const std::string& devicePath, bool fifo) {
        auto at = host(devicePath);
        fs::create_directories(at.parent_path());
        if (fifo) {
            ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
            return;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Zeroed, so the path is still terminated after strncpy copies at most one byte less than
        // the array holds.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The array for a socket's path is short (108 bytes on Linux), so a long temporary folder
        // would be reported here and not cut off silently.
        ASSERT_LT(at.string().size(), sizeof address.sun_path);
        std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
        // bind creates the file, which stays in the folder after the descriptor is closed. Nobody
        // has to listen on it for the listing to meet it.
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // Each call replaces nav_, so the stack read through it belongs to the browser shown last.
    // Asking for the view loads it before settle() waits for the listing.
    std::shared_ptr<FilesTableViewController> show(const std::string& path) {
        auto browser = FilesTableViewController::makeWithPath(path);
        nav_ = ui::UINavigationController::initWithRootViewController(browser);
        window_->setRootViewController(nav_);
        (void)browser->view();
        settle(*browser);
        return browser;
    }
    void settle(FilesTableViewController& browser) {
        // The empty block returns once the work queued before it is done. Only then does the main
        // loop run, since that work may leave blocks for it; in the reverse order those blocks
        // would stay behind.
        dispatch::dispatch_sync(browser.filesThread(), [] {});
        loop_.runUntilIdle();
    }
    // The names of the rows, as the table shows them.
    static Names shown(FilesTableViewController& browser) {
        // A set drops order and duplicates: the tests here ask which names are shown, not where
        // they stand.
        Names names;
        auto table = browser.tableView();
        for (ui::NSInteger s = 0; s < browser.numberOfSectionsInTableView(*table); ++s)
            for (ui::NSInteger r = 0; r < browser.tableViewNumberOfRowsInSection(*table, s); ++r) {
                auto item = browser.getItemAtPosition(NSIndexPath::indexPathForRowInSection(r, s));
                if (std::holds_alternative<std::string>(item)) names.insert(std::get<std::string>(item));
            }
        return names;
    }
    // Gives nullopt when the name has no row. An index path holds only until the rows change, so
    // look it up again after each deletion.
    static std::optional<NSIndexPath> rowOf(FilesTableViewController& browser, const std::string& name) {
        auto table = browser.tableView();
        for (ui::NSInteger s = 0; s < browser.numberOfSectionsInTableView(*table); ++s)
            for (ui::NSInteger r = 0; r < browser.tableViewNumberOfRowsInSection(*table, s); ++r) {
                const auto ip = NSIndexPath::indexPathForRowInSection(r, s);
                auto item = browser.getItemAtPosition(ip);
                if (std::holds_alternative<std::string>(item) && std::get<std::string>(item) == name) return ip;
            }
        return std::nullopt;
    }
    // The row swiped, Delete tapped, the confirmation answered Delete.
    void deleteRow(FilesTableViewController& browser, const NSIndexPath& row) {
        auto table = browser.tableView();
        // Showing the button before committing follows the order of a real swipe and tap.
        table->showDeleteConfirmationForRowAtIndexPath(row);
        table->commitEditingForRowAtIndexPath(row);
        auto confirmation = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
        ASSERT_TRUE(confirmation);
        // The tag tells the confirmation from another alert, such as an error.
        ASSERT_EQ(confirmation->tag(), FilesTableViewController::kDeleteAlertTag);
        // Button 1 is Delete, button 0 is Cancel.
        ASSERT_TRUE(confirmation->pressButtonAtIndex(1));
        loop_.runUntilIdle();
    }

    // Shared with the two registrations, which the destructor resets to null.
    std::shared_ptr<QuietHooks> hooks_ = std::make_shared<QuietHooks>();
    std::shared_ptr<ui::UINavigationController> nav_;
    testsupport::TempFolder canary_;
    std::map<std::string, std::string> before_;
};

// The bytes 0xff and 0xfe occur in no valid UTF-8 text. A hex escape runs on through following hex
// digits; here the backslash and the dot end the two escapes.
const std::string kBadUtf8 = std::string("bad\xff\xfe.mp3");
const std::string kLineFeed = "line\nfeed.mp3";
const std::string kLongName = std::string(251, 'n') + ".mp3";  // 255 bytes, the longest a name can be

TEST_F(FilesTableViewControllerHostileBrowserTest, HostileNamesAreListedAndEachDeletesOnlyItself) {
    for (const auto& name : {kBadUtf8, kLineFeed, kLongName}) file("/t/" + name, "song " + name);
    file("/t/other.mp3", "other");
    auto browser = show("/t");
    EXPECT_EQ(shown(*browser), (Names{kBadUtf8, kLineFeed, kLongName, "other.mp3"}));

    for (const auto& name : {kBadUtf8, kLineFeed, kLongName}) {
        // The sizes 9, 13 and 255 tell the three names apart without printing their raw bytes.
        SCOPED_TRACE(name.size());
        auto row = rowOf(*browser, name);
        ASSERT_TRUE(row);
        deleteRow(*browser, *row);
        // symlink_status tests the name itself, and shown() on the next line tests the browser's
        // own list: the deletion must reach both.
        EXPECT_FALSE(fs::exists(fs::symlink_status(host("/t/" + name))));
        EXPECT_FALSE(shown(*browser).count(name));
    }
    EXPECT_EQ(shown(*browser), (Names{"other.mp3"}));
    EXPECT_TRUE(fs::exists(host("/t/other.mp3")));
}

// The .mp3 names would pass by extension alone, so they test that the type counts as well. Opening
// a FIFO that has no writer would block, which is why the listing's end is part of the test.
TEST_F(FilesTableViewControllerHostileBrowserTest, FifosAndSocketsAreNotListedAndTheListingEnds) {
    special("/t/pipe", true);
    special("/t/pipe.mp3", true);
    special("/t/sock", false);
    special("/t/sock.mp3", false);
    special("/t/Holder/pipe.mp3", true);  // a folder counts by the names one level below: shown
    file("/t/song.mp3");
    auto browser = show("/t");
    EXPECT_EQ(shown(*browser), (Names{"Holder", "song.mp3"}));
    // Holder gets a row in /t, yet opens empty: its only item is a FIFO, which is no file to list.
    EXPECT_EQ(shown(*show("/t/Holder")), Names{});
}

TEST_F(FilesTableViewControllerHostileBrowserTest, LinksOutsideTheRootShowNothingOfTheOutside) {
    const std::string outside = canary_.path().string();
    link(outside, "/t/ToCanary");                                      // the host's path, read as a device path
    link(outside + "/keep.mp3", "/t/ToCanarySong.mp3");
    // More climbs than the folder is deep do no harm, since ".." at the host's top folder stays
    // there. The leading slash of outside is dropped to continue the relative path.
    link("../../../../../../../../../../" + outside.substr(1), "/t/Escape");  // a relative climb past the root
    file("/t/song.mp3");
    auto browser = show("/t");
    EXPECT_EQ(shown(*browser), (Names{"song.mp3"}));
    auto row = rowOf(*browser, "song.mp3");
    ASSERT_TRUE(row);
    // Deletes a plain file between the links, to show that the deletion does not reach through its
    // neighbours.
    deleteRow(*browser, *row);
    EXPECT_FALSE(fs::exists(host("/t/song.mp3")));
    // The links stand as they were; the canary is checked by the fixture.
    for (const char* name : {"/t/ToCanary", "/t/ToCanarySong.mp3", "/t/Escape"}) EXPECT_TRUE(fs::is_symlink(host(name))) << name;
}

TEST_F(FilesTableViewControllerHostileBrowserTest, LinksToFilesAreNotShownAndLinksToFoldersCannotBeDeleted) {
    file("/music/song.mp3", "target");
    link("/music", "/t/ToMusic");
    link("/music/song.mp3", "/t/ToSong.mp3");
    file("/t/own.mp3");
    auto browser = show("/t");
    EXPECT_EQ(shown(*browser), (Names{"ToMusic", "own.mp3"}));
    auto row = rowOf(*browser, "ToMusic");
    ASSERT_TRUE(row);
    auto table = browser->tableView();
    EXPECT_EQ(browser->tableViewEditingStyleForRowAtIndexPath(*table, *row), ui::UITableViewCellEditingStyle::None);
    table->showDeleteConfirmationForRowAtIndexPath(*row);
    // Commits although the style is None, so the refusal is tested behind the style too. With no
    // confirmation in front there is nothing to answer, and the link and its destination must both
    // remain.
    table->commitEditingForRowAtIndexPath(*row);
    loop_.runUntilIdle();
    EXPECT_FALSE(ui::EventInjection::frontAlert());
    EXPECT_TRUE(fs::is_symlink(host("/t/ToMusic")));
    EXPECT_TRUE(fs::is_symlink(host("/t/ToSong.mp3")));
    EXPECT_TRUE(fs::is_regular_file(host("/music/song.mp3")));
}

TEST_F(FilesTableViewControllerHostileBrowserTest, LinkLoopsEndTheListingAndTheStackToAFolderThroughThem) {
    // The first argument is the destination, so a leads to b and b back to a. A link can be made
    // before its destination exists, and neither of the two ever reaches a folder.
    link("/t/b", "/t/a");
    link("/t/a", "/t/b");
    link("/t/self", "/t/self");
    fs::create_directories(host("/t/loop"));
    file("/t/loop/song.mp3");
    link("/t/loop", "/t/loop/again");  // a folder holding a link to itself
    auto browser = show("/t");
    // Only the real folder remains: a, b and self never resolve, while loop holds song.mp3 one
    // level below.
    EXPECT_EQ(shown(*browser), (Names{"loop"}));

    // A stack down a path through the loop many times ends, one browser per component.
    auto root = show("/");
    root->buildViewControllerStackFromPath("/t/loop/again/again/again/again");
    settle(*root);
    // One browser each for "/", "t" and "loop" and one for each of the four "again" makes 7.
    EXPECT_EQ(nav_->viewControllers().size(), 7U);

    // Below the loop, the looping link is a folder's row: shown, and not deletable.
    auto loop = show("/t/loop");
    // "again" stores /t/loop as its destination, which holds a song, so it is listed like a link
    // to any other folder with content.
    EXPECT_EQ(shown(*loop), (Names{"again", "song.mp3"}));
}

}  // namespace
