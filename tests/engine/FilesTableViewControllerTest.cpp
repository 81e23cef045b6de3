// The file browser: its listing rules, sections, taps, deletion and the stack of browsers to a folder.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DelvoEngine/FilesTableViewController.h"
#include "DelvoEngine/FilesTableViewControllerListing.h"
#include "SearchFixture.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSUserDefaults.h"
#include "kit/PullToRefreshView.h"
#include "support/TestDeviceRoot.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBar.h"
#include "ui/UITabBarController.h"
#include "ui/UIImageView.h"
#include "ui/UILabel.h"

namespace {

namespace fs = std::filesystem;

// Lower case and without a dot, the form that the listing compares a name's extension with.
const std::vector<std::string> kAccepted = {"mp3", "m4a", "app"};

// Tests makeFilesListing directly, with no browser, queue or hooks. The helpers write on the host
// side, below the device root's host folder, while the listing is asked for device paths, so
// "/t/a.mp3" means the same item to both.
class FilesListingTest : public ::testing::Test {
protected:
    void file(const std::string& devicePath, const std::string& contents = "data") {
        // Without substr(1) the absolute path would replace the host root in the join. The path
        // must start with a slash.
        auto host = device_.hostRoot() / devicePath.substr(1);
        fs::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << contents;
    }
    void folder(const std::string& devicePath) { fs::create_directories(device_.hostRoot() / devicePath.substr(1)); }
    // target is stored exactly as given. An absolute one such as "/music" is meant as a device
    // path, so the host itself would look for it in the wrong place. The name must still be free,
    // or create_symlink throws.
    void link(const std::string& target, const std::string& devicePath) {
        auto host = device_.hostRoot() / devicePath.substr(1);
        fs::create_directories(host.parent_path());
        fs::create_symlink(target, host);
    }
    // An empty extraCheck means that the extension and folder rules decide alone.
    delvo::FilesListing list(const std::string& path, const std::function<bool(const std::string&)>& extraCheck = {}) {
        return delvo::makeFilesListing(foundation::NSFileManager(), path, kAccepted, extraCheck);
    }

    // googletest builds a new fixture for each test, so every test can start from an empty "/t".
    testsupport::TestDeviceRoot device_;
};

TEST_F(FilesListingTest, FoldersCountByWhatOneLevelBelowHolds) {
    folder("/t");
    file("/t/Others/readme.txt");          // only other kinds: left out
    folder("/t/Nested/Empty");             // an empty sub-folder counts, unlooked into
    file("/t/Deep/a/b/song.mp3");          // one level below is a folder: shown
    file("/t/One/song.mp3");               // one accepted file: shown
    folder("/t/Nothing");                  // empty: left out
    file("/t/Hidden/.song.mp3");           // hidden names count too
    // Comparing vectors checks the order as well as the choice. Others and Nothing are the two
    // folders left out.
    EXPECT_EQ(list("/t").files, (std::vector<std::string>{"Deep", "Hidden", "Nested", "One"}));
}

TEST_F(FilesListingTest, ExtensionsAreComparedInLowerCaseAndFilesAskExtraCheck) {
    file("/t/LOUD.MP3");
    file("/t/quiet.m4a");
    file("/t/Tool.app");                   // a file named .app is accepted, then asked
    file("/t/notes.txt");
    file("/t/.hidden.mp3");
    std::vector<std::string> asked;
    // Records each path it is asked about and turns down one, so the test sees both which files
    // reach the check and that its answer counts.
    auto listing = list("/t", [&](const std::string& p) {
        asked.push_back(p);
        return p != "/t/quiet.m4a";
    });
    EXPECT_EQ(listing.files, (std::vector<std::string>{".hidden.mp3", "LOUD.MP3", "Tool.app"}));
    // The order of the questions is not part of the rule, so it is sorted away. The sort goes by
    // bytes, which puts capitals before "quiet". notes.txt is absent: its extension rules it out
    // before the check is asked.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/t/.hidden.mp3", "/t/LOUD.MP3", "/t/Tool.app", "/t/quiet.m4a"}));
}

TEST_F(FilesListingTest, LinksCountByTheirOwnTypeAndTheDestinationTheyStore) {
    file("/music/song.mp3");
    folder("/empty");
    link("/music", "/t/ToMusic");                 // to a folder with content: shown
    link("/music/song.mp3", "/t/ToSong.mp3");     // to a file: listed as a folder, so left out
    link("/empty", "/t/ToEmpty");                 // to an empty folder: left out
    link("/missing", "/t/Dangling");              // to nothing: left out
    link("../music", "/t/Relative");              // a stored relative destination names no device path
    link("/nowhere", "/t/Holder/dangling");       // a link below counts whatever it leads to
    // This check accepts everything, so a link that is missing from the result was left out by the
    // link rules and not by the check.
    auto listing = list("/t", [](const std::string&) { return true; });
    EXPECT_EQ(listing.files, (std::vector<std::string>{"Holder", "ToMusic"}));
    // An assertion, because at() on the next line would throw if the name were missing.
    ASSERT_TRUE(listing.identities.count("ToMusic"));
    // The identity describes the link itself, not the folder it leads to.
    EXPECT_EQ(listing.identities.at("ToMusic").type, static_cast<mode_t>(S_IFLNK));
}

TEST_F(FilesListingTest, SectionsGroupDigitsUnderHashAndLettersWithoutCase) {
    for (const char* name : {"/t/1st.mp3", "/t/9lives.mp3", "/t/alpha.mp3", "/t/Apple.mp3", "/t/beta.mp3", "/t/Zed.mp3"}) file(name);
    auto listing = list("/t");
    // The order ignores case: "alpha" comes before "Apple" because l precedes p. A byte order
    // would have put Apple and Zed before alpha.
    EXPECT_EQ(listing.files, (std::vector<std::string>{"1st.mp3", "9lives.mp3", "alpha.mp3", "Apple.mp3", "beta.mp3", "Zed.mp3"}));
    EXPECT_EQ(listing.sectionsSorted, (std::vector<std::string>{"#", "A", "B", "Z"}));
    // The counts 2 + 2 + 1 + 1 add up to the six names in files, which stand in the order of the
    // sections. The first two names belong to "#", the next two to "A", and so on.
    EXPECT_EQ(listing.sections, (std::map<std::string, ui::NSInteger>{{"#", 2}, {"A", 2}, {"B", 1}, {"Z", 1}}));
}

// A plain file, a missing folder and a path without a leading slash all give an empty list and no
// exception.
TEST_F(FilesListingTest, AFolderThatCannotBeListedGivesNothing) {
    file("/t/plain.mp3");
    EXPECT_TRUE(list("/t/plain.mp3").files.empty());
    EXPECT_TRUE(list("/no/such").files.empty());
    EXPECT_TRUE(list("relative").files.empty());
}

// --- the browser

using delvo::FilesTableViewController;
using ui::NSIndexPath;

// The product's side of the browser: records what the engine sends (some hooks come from the queue
// "fileViewer", hence the lock) and sets the tap count back on a double tap, as a product does.
class RecordingHooks : public delvo::ContentProductHooks, public delvo::FilesProductHooks {
public:
    void initHelper(delvo::ContentTableViewController&) override { record("initHelper"); }
    void viewDidLoadHelper(delvo::ContentTableViewController&) override { record("viewDidLoadHelper"); }
    // This hook and the next record nothing, so tests that compare the whole list of events do not
    // depend on them.
    void initActionSheetMenusHelper(delvo::ContentTableViewController&) override {}
    void actionSheetHelperClickedButtonAtIndex(delvo::ContentTableViewController&, ui::UIActionSheet&, ui::NSInteger) override {}
    void helperForAlertViewDidDismissWithButtonIndex(delvo::ContentTableViewController&, ui::UIAlertView& alert, ui::NSInteger) override {
        // An alert without a title is recorded as "alert " and nothing more.
        record("alert " + alert.title().value_or(""));
    }
    void defaultOpenFileView(FilesTableViewController&) override { record("defaultOpenFileView"); }
    std::shared_ptr<ui::UITableViewCell> helperForTableViewCellForRowAtIndexPathWithFile(FilesTableViewController&, ui::UITableView&,
                                                                                       std::shared_ptr<ui::UITableViewCell> cell,
                                                                                       const NSIndexPath&, const std::string& file) override {
        // Recorded whenever the table asks for a file's cell, so a test that compares all events
        // has to clear them after building rows.
        record("cell " + file);
        return cell;
    }
    void defaultSelectRowActionAtIndexPath(FilesTableViewController&, const std::optional<NSIndexPath>& indexPath) override {
        // Written as section/row, the reverse of the arguments of indexPathForRowInSection: row 0
        // of section 1 becomes "select 1/0".
        record("select " + (indexPath ? std::to_string(indexPath->section()) + "/" + std::to_string(indexPath->row()) : "none"));
    }
    void doubleTap(FilesTableViewController& browser) override {
        record("doubleTap");
        browser.setTapCount(0);
    }

    // Returns a copy made under the lock. A reference would let the test read the vector while the
    // browser's queue appends to it.
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    // Every event goes through here, which keeps the lock in one place for hooks called on either
    // thread.
    void record(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Runs a whole browser on a window, with the hooks recording. The system version is a parameter
// because the browser lists and refreshes differently before 7.0; its default also gives TEST_F
// the constructor without arguments that it needs.
class FilesBrowserTest : public enginetest::SearchFixture {
protected:
    explicit FilesBrowserTest(const std::string& version = "9.3") : SearchFixture(enginetest::deviceOptions(version)) {
        // Clears a stored "lastPath", which one of the tests reads back.
        foundation::NSUserDefaults::resetStandardUserDefaults();
        // Both registrations come before any browser is made, since making one already calls
        // initHelper.
        delvo::ContentTableViewController::setProductHooks(hooks_);
        FilesTableViewController::setFilesProductHooks(hooks_);
    }
    ~FilesBrowserTest() override {
        // The registrations outlive the test unless they are reset, and would pass its hooks on to
        // the next one.
        delvo::ContentTableViewController::setProductHooks(nullptr);
        FilesTableViewController::setFilesProductHooks(nullptr);
        foundation::NSUserDefaults::resetStandardUserDefaults();
    }

    void folder(const std::string& devicePath) { fs::create_directories(device_.hostRoot() / devicePath.substr(1)); }
    fs::path host(const std::string& devicePath) { return device_.hostRoot() / devicePath.substr(1); }

    // A browser at path, shown as the root of a navigation stack on the window, its listing in place.
    std::shared_ptr<FilesTableViewController> show(const std::string& path) {
        auto browser = FilesTableViewController::makeWithPath(path);
        nav_ = ui::UINavigationController::initWithRootViewController(browser);
        window_->setRootViewController(nav_);
        (void)browser->view();
        settle(*browser);
        return browser;
    }
    // Waits for the browser's queue, then runs what it handed to the main queue.
    void settle(FilesTableViewController& browser) {
        dispatch::dispatch_sync(browser.filesThread(), [] {});
        loop_.runUntilIdle();
    }
    // The paths from the bottom of the stack to its top; controllers of another kind are skipped.
    std::vector<std::string> stackPaths() {
        std::vector<std::string> paths;
        for (const auto& c : nav_->viewControllers())
            if (auto b = std::dynamic_pointer_cast<FilesTableViewController>(c)) paths.push_back(b->path());
        return paths;
    }
    // Section title -> the names of its rows, as the table shows them.
    std::map<std::string, std::vector<std::string>> rows(FilesTableViewController& browser) {
        std::map<std::string, std::vector<std::string>> shown;
        auto table = browser.tableView();
        for (ui::NSInteger s = 0; s < browser.numberOfSectionsInTableView(*table); ++s) {
            // Taking the reference creates the entry even when the section has no rows. That is
            // how a section emptied by a deletion still appears, as "B" with an empty list.
            auto& names = shown[browser.tableViewTitleForHeaderInSection(*table, s).value_or("?")];
            for (ui::NSInteger r = 0; r < browser.tableViewNumberOfRowsInSection(*table, s); ++r) {
                auto item = browser.getItemAtPosition(NSIndexPath::indexPathForRowInSection(r, s));
                // A position without a name becomes "(none)", so it shows up as a difference
                // instead of vanishing from the list.
                names.push_back(std::holds_alternative<std::string>(item) ? std::get<std::string>(item) : "(none)");
            }
        }
        return shown;
    }
    // Null when no alert is in front or when the one in front is of another class; callers check
    // it first.
    static std::shared_ptr<ui::UIAlertView> front() { return std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert()); }
    // Swipes the row, taps its Delete button and answers the confirmation with button (after meanwhile,
    // what happens while the confirmation shows).
    void deleteRow(FilesTableViewController& browser, const NSIndexPath& row, ui::NSInteger button,
                   const std::function<void()>& meanwhile = {}) {
        auto table = browser.tableView();
        // The steps follow the user's: the swipe, the tap on Delete, then the alert that the tap
        // brings up.
        table->showDeleteConfirmationForRowAtIndexPath(row);
        table->commitEditingForRowAtIndexPath(row);
        auto confirmation = front();
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(confirmation->tag(), FilesTableViewController::kDeleteAlertTag);
        // Runs after the confirmation is up and before its answer, the moment in which a file can
        // change under the browser.
        if (meanwhile) meanwhile();
        // A failed assertion leaves only this helper. The test goes on, so its own checks still
        // have to hold by themselves.
        ASSERT_TRUE(confirmation->pressButtonAtIndex(button));
        // The deletion and a possible error alert may arrive through the main queue; afterwards
        // both can be checked.
        loop_.runUntilIdle();
    }

    std::shared_ptr<RecordingHooks> hooks_ = std::make_shared<RecordingHooks>();
    std::shared_ptr<ui::UINavigationController> nav_;
};

// Each case pairs a path with the whole stack expected for it. An empty path counts as the root,
// so it pushes nothing.
TEST_F(FilesBrowserTest, TheStackToAFolderHasOneBrowserPerComponent) {
    folder("/a/b");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"/", {"/"}}, {"", {"/"}}, {"/a", {"/", "/a"}}, {"/a/b", {"/", "/a", "/a/b"}}};
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        // A fresh root for each case; otherwise the browsers pushed by the case before would still
        // be on the stack.
        auto root = show("/");
        root->buildViewControllerStackFromPath(path);
        settle(*root);
        EXPECT_EQ(stackPaths(), expected);
        // Each pushed browser has listed its folder before it is shown.
        EXPECT_EQ(nav_->topViewController()->navigationItem()->title(), foundation::NSString::lastPathComponent(expected.back()));
    }
}

TEST_F(FilesBrowserTest, ARootBrowserListsTheRootAndRemembersTheLastPath) {
    file("/Top.mp3");
    // Made without a window or a loaded view, which is why initHelper is the only event and
    // viewDidLoadHelper is missing.
    auto browser = FilesTableViewController::makeWithInit();
    EXPECT_EQ(browser->path(), "/");
    EXPECT_EQ(hooks_->events(), (std::vector<std::string>{"initHelper"}));
    loop_.runUntilIdle();
    // Looks for the one name instead of comparing the whole list, so other items at the device
    // root do not matter.
    EXPECT_NE(std::find(browser->files().begin(), browser->files().end(), "Top.mp3"), browser->files().end());
    EXPECT_EQ(foundation::NSUserDefaults::standardUserDefaults()->stringForKey("lastPath"), "/");
}

TEST_F(FilesBrowserTest, SectionsShowDigitsUnderHashAndKeepTheirTitleWhenTheLastFileGoes) {
    for (const char* name : {"/t/1999.mp3", "/t/9lives.mp3", "/t/alpha.mp3", "/t/Apple.mp3", "/t/beta.mp3"}) file(name);
    auto browser = show("/t");
    using Rows = std::map<std::string, std::vector<std::string>>;
    EXPECT_EQ(rows(*browser), (Rows{{"#", {"1999.mp3", "9lives.mp3"}}, {"A", {"alpha.mp3", "Apple.mp3"}}, {"B", {"beta.mp3"}}}));
    EXPECT_EQ(browser->sectionIndexTitlesForTableView(*browser->tableView()), (std::vector<std::string>{"#", "A", "B"}));

    // The arguments are row, then section: row 0 of section 2 is beta.mp3, the only name under
    // "B". Button 1 confirms.
    deleteRow(*browser, NSIndexPath::indexPathForRowInSection(0, 2), 1);
    EXPECT_FALSE(fs::exists(host("/t/beta.mp3")));
    // "B" stays as an empty section, so the sections after a deletion still match the index
    // titles, and index paths of other rows keep their section.
    EXPECT_EQ(rows(*browser), (Rows{{"#", {"1999.mp3", "9lives.mp3"}}, {"A", {"alpha.mp3", "Apple.mp3"}}, {"B", {}}}));
    EXPECT_EQ(browser->tableView()->numberOfSections(), 3);
    // The pending row is cleared once the deletion is done.
    EXPECT_FALSE(browser->indexPathToDelete());

    // "Cancel" keeps the file and the row.
    deleteRow(*browser, NSIndexPath::indexPathForRowInSection(1, 0), 0);
    EXPECT_TRUE(fs::exists(host("/t/9lives.mp3")));
    EXPECT_EQ(rows(*browser)["#"].size(), 2u);
}

TEST_F(FilesBrowserTest, FolderRowsAndLinksToFoldersOpenAsFoldersAndFilesGoToTheProduct) {
    file("/music/song.mp3");
    file("/t/Sub/in.mp3");
    file("/t/song.mp3");
    link("/music", "/t/Linked");
    link("/music/song.mp3", "/t/LinkedSong.mp3");
    auto browser = show("/t");
    using Rows = std::map<std::string, std::vector<std::string>>;
    // LinkedSong.mp3 has no row, being a link to a file. In section "S" the order without case
    // puts song.mp3 before Sub, which gives the file row 0 and the folder row 1.
    EXPECT_EQ(rows(*browser), (Rows{{"L", {"Linked"}}, {"S", {"song.mp3", "Sub"}}}));

    auto table = browser->tableView();
    struct Case {
        NSIndexPath row;
        bool folder;
    };
    // In turn Linked, Sub and song.mp3. The link to a folder has to match the real folder in every
    // check of the loop.
    for (const auto& c : {Case{NSIndexPath::indexPathForRowInSection(0, 0), true}, Case{NSIndexPath::indexPathForRowInSection(1, 1), true},
                          Case{NSIndexPath::indexPathForRowInSection(0, 1), false}}) {
        auto cell = browser->tableViewCellForRowAtIndexPath(*table, c.row);
        EXPECT_EQ(cell->accessoryType(), c.folder ? ui::UITableViewCellAccessoryType::DisclosureIndicator
                                                  : ui::UITableViewCellAccessoryType::DetailDisclosureButton);
        EXPECT_EQ(cell->imageView()->image() != nullptr, c.folder);
        EXPECT_EQ(browser->tableViewEditingStyleForRowAtIndexPath(*table, c.row),
                  c.folder ? ui::UITableViewCellEditingStyle::None : ui::UITableViewCellEditingStyle::Delete);
        EXPECT_EQ(browser->cellAtIndexPathCanHaveCheckmark(c.row), !c.folder);
    }
    // In this mode a file's row changes its style from Delete to InsertDelete. The mode is
    // switched off again before the taps below, which test the ordinary behaviour.
    browser->setMultipleSelectionMode(true);
    EXPECT_EQ(browser->tableViewEditingStyleForRowAtIndexPath(*table, NSIndexPath::indexPathForRowInSection(0, 1)),
              ui::UITableViewCellEditingStyle::InsertDelete);
    browser->setMultipleSelectionMode(false);
    // The URL carries the device path; the host folder behind the device root must not appear in
    // it.
    EXPECT_EQ(browser->getURLFromIndexPath(NSIndexPath::indexPathForRowInSection(0, 1))->absoluteString(), "file://localhost/t/song.mp3");

    // Drops the events of the cells built above, so that the next comparison sees the tap alone.
    hooks_->clear();
    table->tapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 1));
    // A single tap acts only after a delay, in which a second tap could still follow; 0.2 s is
    // enough for it to pass.
    loop_.advanceBySeconds(0.2);
    EXPECT_EQ(hooks_->events(), (std::vector<std::string>{"select 1/0"}));

    table->tapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0));
    loop_.advanceBySeconds(0.2);
    settle(*browser);
    // The pushed browser keeps the path through the link, "/t/Linked", and not the destination
    // "/music", although the files it lists are those of /music.
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/t", "/t/Linked"}));
    auto linked = std::dynamic_pointer_cast<FilesTableViewController>(nav_->topViewController());
    EXPECT_EQ(linked->files(), (std::vector<std::string>{"song.mp3"}));
}

TEST_F(FilesBrowserTest, TwoTapsWithinTheDelayAreADoubleTapAndATapWhileEditingOnlyResetsTheCount) {
    file("/t/a.mp3");
    file("/t/Sub/b.mp3");
    auto browser = show("/t");
    auto table = browser->tableView();
    // "A" with a.mp3 is section 0 and "S" with Sub is section 1, so both rows are row 0 of their
    // section.
    const auto fileRow = NSIndexPath::indexPathForRowInSection(0, 0);
    const auto folderRow = NSIndexPath::indexPathForRowInSection(0, 1);
    hooks_->clear();

    table->tapRowAtIndexPath(fileRow);
    // Half the time after which a single tap acts, so the second tap still finds the first one
    // pending.
    loop_.advanceBySeconds(0.1);
    table->tapRowAtIndexPath(fileRow);
    // Long enough for a single tap's delayed action to show up if it had survived. Only
    // "doubleTap" is recorded, so the first tap was not handled a second time as a selection.
    loop_.advanceBySeconds(1.0);
    EXPECT_EQ(hooks_->events(), (std::vector<std::string>{"doubleTap"}));
    EXPECT_EQ(browser->tapCount(), 0);

    // Taps after 0.2 s are two single taps.
    hooks_->clear();
    table->tapRowAtIndexPath(fileRow);
    loop_.advanceBySeconds(0.2);
    table->tapRowAtIndexPath(fileRow);
    loop_.advanceBySeconds(0.2);
    EXPECT_EQ(hooks_->events(), (std::vector<std::string>{"select 0/0", "select 0/0"}));

    hooks_->clear();
    // Under editing a tap is still counted, to 1, and the count falls back after the delay, but
    // neither the file nor the folder is opened.
    browser->setEditingAnimated(true, false);
    for (const auto& row : {fileRow, folderRow}) {
        browser->tableViewDidSelectRowAtIndexPath(*table, row);
        EXPECT_EQ(browser->tapCount(), 1);
        loop_.advanceBySeconds(0.2);
        EXPECT_EQ(browser->tapCount(), 0);
    }
    // Gives a wrongly pushed browser or a late event the chance to appear before the test states
    // that there is none.
    settle(*browser);
    EXPECT_TRUE(hooks_->events().empty());
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/t"}));
}

TEST_F(FilesBrowserTest, DeletingALinkRowRemovesTheLinkAndNeverItsTarget) {
    // A link listed as a folder whose destination became a file: the row is a file now and can go.
    file("/target/song.mp3");
    link("/target", "/t/Link");
    auto browser = show("/t");
    // The rest relies on the link having been listed while it still led to a folder.
    ASSERT_EQ(browser->files(), (std::vector<std::string>{"Link"}));
    // Changes the destination behind the browser's back. Only the table is reloaded afterwards,
    // not the listing, so the new style shows that the row's kind is looked up when asked and not
    // remembered from the listing.
    fs::remove_all(host("/target"));
    file("/target", "keep me");
    browser->tableView()->reloadData();
    ASSERT_EQ(browser->tableViewEditingStyleForRowAtIndexPath(*browser->tableView(), NSIndexPath::indexPathForRowInSection(0, 0)),
              ui::UITableViewCellEditingStyle::Delete);

    deleteRow(*browser, NSIndexPath::indexPathForRowInSection(0, 0), 1);
    // is_symlink looks at the name itself, so it would still find a link whose destination is
    // gone.
    EXPECT_FALSE(fs::is_symlink(host("/t/Link")));
    ASSERT_TRUE(fs::is_regular_file(host("/target")));
    std::string kept;
    std::getline(std::ifstream(host("/target")), kept);
    // Comparing the contents also rules out that the destination was removed and made again.
    EXPECT_EQ(kept, "keep me");
    EXPECT_TRUE(browser->files().empty());
}

// The listing remembers what each name stood for. When the name stands for something else at the
// moment of deletion, the browser must refuse, show an error and leave both the new item and its
// list as they are.
TEST_F(FilesBrowserTest, ANameThatStandsForAnotherItemSinceTheListingIsNotDeleted) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
    };
    // The three changes reuse the name for a new file, for a folder with something in it and for a
    // link to the neighbouring file.
    const std::vector<Case> cases = {
        {"another file", [](const fs::path& p) { fs::remove(p); std::ofstream(p) << "new"; }},
        {"a folder", [](const fs::path& p) { fs::remove(p); fs::create_directories(p / "inside"); }},
        {"a link", [](const fs::path& p) { fs::remove(p); fs::create_symlink("/t/other.mp3", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture and so one device root, which has to be emptied by hand
        // between them.
        fs::remove_all(host("/t"));
        file("/t/other.mp3");
        file("/t/song.mp3", "old");
        auto browser = show("/t");
        // Row 0 of section 1 is song.mp3, since other.mp3 fills section "O" before it. The change
        // runs while the confirmation is showing, after the listing and before the answer.
        deleteRow(*browser, NSIndexPath::indexPathForRowInSection(0, 1), 1, [&] { c.change(host("/t/song.mp3")); });
        // The confirmation is gone by now, so the alert in front is the error.
        auto alert = front();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_NE(alert->message().value_or("").find("has changed"), std::string::npos);
        // Tests the name without following it. The link case stores a device path, which the host
        // would not find if it followed the link.
        EXPECT_TRUE(fs::exists(fs::symlink_status(host("/t/song.mp3"))));
        EXPECT_TRUE(fs::exists(host("/t/other.mp3")));
        EXPECT_EQ(browser->files().size(), 2u);
        // Leaves no alert behind that the next case could take for its own.
        alert->dismissWithClickedButtonIndexAnimated(0, false);
    }
}

TEST_F(FilesBrowserTest, AFileThatIsGoneShowsTheErrorAndTheListStays) {
    file("/t/song.mp3");
    auto browser = show("/t");
    // Removed after the listing, so the row is still there to be deleted.
    fs::remove(host("/t/song.mp3"));
    deleteRow(*browser, NSIndexPath::indexPathForRowInSection(0, 0), 1);
    auto alert = front();
    ASSERT_TRUE(alert);
    // A missing file gives this message and not the "has changed" one of the test before.
    EXPECT_EQ(alert->message(), "The file cannot be deleted with this app.");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(browser->files(), (std::vector<std::string>{"song.mp3"}));
    // Without a ctvc the error's dismissal goes nowhere; with one, it gets the alert.
    auto list = std::make_shared<delvo::ContentTableViewController>(ui::UITableViewStyle::Plain);
    // Set while the error is already showing: the receiver is looked up when the alert is
    // dismissed, not when it appears. The local pointer keeps the list alive until then.
    browser->setCtvc(list);
    hooks_->clear();
    ASSERT_TRUE(alert->pressButtonAtIndex(0));
    EXPECT_EQ(hooks_->events(), (std::vector<std::string>{"alert Error"}));
}

// The screen by system version: from 7.0 a refresh control whose pull lists again on the main thread,
// and an opaque tab bar; before 7.0 the pull-to-refresh view. Both send viewDidLoadHelper twice (the
// content list's and the browser's own) and show the folder's path as the header.
TEST_F(FilesBrowserTest, TheScreenFromSevenOnRefreshesByItsRefreshControl) {
    file("/t/a.mp3");
    hooks_->clear();
    auto browser = FilesTableViewController::makeWithPath("/t");
    nav_ = ui::UINavigationController::initWithRootViewController(browser);
    auto tabs = std::make_shared<ui::UITabBarController>();
    // show() has no tab bar, so this test builds its own hierarchy. The tabs must be in place
    // before the view loads, because loading it is what makes the tab bar opaque.
    tabs->setViewControllers({nav_});
    window_->setRootViewController(tabs);
    (void)browser->view();
    settle(*browser);
    const auto events = hooks_->events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "viewDidLoadHelper"), 2);
    EXPECT_FALSE(tabs->tabBar()->isTranslucent());
    auto header = std::dynamic_pointer_cast<ui::UILabel>(browser->tableView()->tableHeaderView());
    ASSERT_TRUE(header);
    // The header shows the full path, while the title shows only its last component, "t".
    EXPECT_EQ(header->text(), "/t");
    EXPECT_EQ(browser->navigationItem()->title(), "t");

    // Added after the first listing, so it can appear only if the pull lists the folder again.
    file("/t/b.mp3");
    auto control = browser->refreshControl();
    ASSERT_TRUE(control);
    control->pullReleased();
    // The main loop alone is enough here, without waiting for the browser's queue, as this listing
    // runs on the main thread.
    loop_.runUntilIdle();
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_EQ(browser->files(), (std::vector<std::string>{"a.mp3", "b.mp3"}));
}

// Listings before 7.0 run on "fileViewer" while the table reads on the main thread: at every turn of
// the main queue the table sees a whole listing, and the last one wins.
class FilesBrowserRaceTest : public FilesBrowserTest {
protected:
    // A version before 7.0 selects the listing on the queue and the pull-to-refresh view.
    FilesBrowserRaceTest() : FilesBrowserTest("6.1") {}
};

TEST_F(FilesBrowserRaceTest, ListingsOnTheQueueNeverShowHalfMadeToTheTable) {
    // The writer never touches these 30 names, so every complete listing holds at least them.
    for (int i = 0; i < 30; ++i) file("/t/song" + std::to_string(i) + ".mp3");
    auto browser = show("/t");
    // Written by this thread and read by the writer, hence atomic.
    std::atomic<bool> stop{false};
    // Files come and go while the listings run.
    std::thread writer([&] {
        // The names are extra0 to extra6. As 7 is odd, each name is removed and written in turn:
        // extra0 is removed at i = 0, written at 7 and removed at 14. Removing a missing file only
        // returns false.
        for (int i = 0; !stop; ++i) {
            const auto p = host("/t/extra" + std::to_string(i % 7) + ".mp3");
            if (i % 2) std::ofstream(p) << "x";
            else fs::remove(p);
        }
    });
    auto table = browser->tableView();
    EXPECT_FALSE(browser->refreshControl());
    for (int round = 0; round < 40; ++round) {
        // The pull empties the list, starts the listing on the queue and reloads the table at once.
        auto pull = kit::PullToRefreshView::pullToRefreshView(*table);
        ASSERT_TRUE(pull);
        // A drag of twice the view's height lies clearly beyond the point where letting go starts
        // a refresh.
        pull->scrollViewDragWillEndAtOffset(*table, {0, -2 * kit::PullToRefreshView::kHeight});
        // The list is emptied at once on the main thread, so the table never pairs old rows with a
        // new listing.
        EXPECT_TRUE(browser->files().empty());
        (void)table->indexPathsForVisibleRows();
        loop_.runUntilIdle();
        ui::NSInteger shown = 0;
        for (ui::NSInteger s = 0; s < browser->numberOfSectionsInTableView(*table); ++s) {
            for (ui::NSInteger r = 0; r < browser->tableViewNumberOfRowsInSection(*table, s); ++r) {
                EXPECT_TRUE(std::holds_alternative<std::string>(browser->getItemAtPosition(NSIndexPath::indexPathForRowInSection(r, s))));
                ++shown;
            }
        }
        // The number itself is not fixed, because the extra files come and go. What has to hold is
        // that the rows of all sections add up to the files of the same listing.
        EXPECT_EQ(shown, static_cast<ui::NSInteger>(browser->files().size()));
    }
    // The writer has to be joined before the test ends, since destroying a running std::thread
    // terminates the program.
    stop = true;
    writer.join();
    settle(*browser);
    // Up to seven extra files may stand beside the 30, depending on where the writer stopped.
    EXPECT_GE(browser->files().size(), 30u);
}

}  // namespace
