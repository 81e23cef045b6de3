/*
 * Tests the queue list against a Core Data store: the tab badge, batch removal behind a load
 * screen, double tap to edit, swipe to delete, and taps made while a removal is running. The
 * list's own helper feeds the table on the main thread, while a background helper belongs to the
 * queueProcessing queue, where the tests insert their files. settle joins the two sides by waiting
 * for queueProcessing and then draining the main queue, so it stands between most actions and
 * their checks. Product hooks are set on the controller classes and taken out by the fixture's
 * destructor.
 */
#include "DelvoEngine/QueueTableViewController.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "CacheFixture.h"
#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/QueueEditTableViewController.h"
#include "DelvoEngine/QueuedDelvoFile.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "kit/PullToRefreshView.h"
#include "ui/UIBarItem.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBarController.h"
#include "ui/UITableView.h"

namespace enginetest {
namespace {

using delvo::QueueTableViewController;
using ui::NSIndexPath;

// The queue list with its load screen's texts recorded.
class TestQueueList : public QueueTableViewController {
public:
    using QueueTableViewController::QueueTableViewController;
    // Records the text and then passes it on, so the real load screen still changes while a test
    // can compare the whole sequence afterwards.
    void addTextToLoadScreen(const std::string& text) override {
        texts.push_back(text);
        QueueTableViewController::addTextToLoadScreen(text);
    }
    std::vector<std::string> texts;
};

class Hooks : public delvo::QueueProductHooks, public delvo::QueueEditProductHooks {
public:
    bool canEditItem(QueueTableViewController&) override { return canEdit; }
    void clearFields(delvo::QueueEditTableViewController& editor) override { note("clearFields", editor); }
    void initFields(delvo::QueueEditTableViewController& editor) override { note("initFields", editor); }
    void saveItem(delvo::QueueEditTableViewController&) override {}
    void dismissKeyboard(delvo::QueueEditTableViewController&) override {}
    // Puts the queue the hook ran on into the logged text, so one comparison of strings checks the
    // order, the number and the queue of the calls.
    void note(const char* hook, delvo::QueueEditTableViewController& editor) {
        const bool onQueue = dispatch::dispatch_get_current_queue() == editor.queueProcessing();
        calls.push_back(std::string(hook) + (onQueue ? " on queueProcessing" : " elsewhere"));
    }
    bool canEdit = true;
    std::vector<std::string> calls;  // written on queueProcessing while the main thread waits
};

class QueueTableViewControllerTest : public CacheFixture {
protected:
    QueueTableViewControllerTest() {
        delegate_ = std::make_shared<delvo::AppDelegate>();
        delegate_->setApplication(1);
        ui::UIApplication::sharedApplication()->setDelegate(delegate_);
        hooks_ = std::make_shared<Hooks>();
        QueueTableViewController::setProductHooks(hooks_);
        delvo::QueueEditTableViewController::setProductHooks(hooks_);

        // As start-up makes it: the shared helper opened on the main thread, the list on a copy.
        auto cdh = delvo::CoreDataHelper::init();
        cdh->setInitialDirectoryPath();
        (void)cdh->managedObjectContext()->save(nullptr);
        list_ = std::make_shared<TestQueueList>(ui::UITableViewStyle::Grouped);
        auto helper = cdh->copy();
        // As the delegate of the fetched results the list hears of changes in the store, which is
        // how its table follows what queueProcessing saves.
        helper->setFetchedResultsControllerDelegate(list_);
        helper->setEntityName(std::string("QueuedAudioFile"));
        // The test files share one album, so the track number decides their order: row 0 is
        // 001.mp3, row 1 is 002.mp3, and so on.
        helper->setSortKeyNamesAndSorters({{"id3tag.album", "localizedCaseInsensitiveCompare:"},
                                           {"id3tag.trackNumber", "compare:"},
                                           {"fileName", "localizedCaseInsensitiveCompare:"}});
        // The test files are all of type Import and so form one section. With no files there is no
        // section at all, which is why emptied queues are checked for 0 sections.
        helper->setSectionNameKeyPath(std::string("QueueType"));
        list_->setCoreDataHelper(helper);
        list_->initCoreDataHelperBackground();
        delegate_->setQueue(list_);
        nav_ = ui::UINavigationController::initWithRootViewController(list_);
        window_->setRootViewController(nav_);
        settle();
    }
    // Work still under way is finished first, because it may use the list and its helpers. Each
    // helper's delegate is then cleared on the side that uses that helper: the background one on
    // queueProcessing, the list's own on the main thread.
    ~QueueTableViewControllerTest() override {
        settle();
        // The helpers hold their query's delegate, the list, which holds them.
        dispatch::dispatch_sync(list_->queueProcessing(), [this] {
            if (auto background = list_->coreDataHelperBackground()) background->setFetchedResultsControllerDelegate(nullptr);
        });
        list_->coreDataHelper()->setFetchedResultsControllerDelegate(nullptr);
        QueueTableViewController::setProductHooks(nullptr);
        delvo::QueueEditTableViewController::setProductHooks(nullptr);
    }

    // Lets queueProcessing finish what it was given, then the main queue what that handed it.
    void settle() {
        // The empty block returns only after the blocks queued before it have run. This is a
        // single round: work that the main queue then hands back to queueProcessing is not waited
        // for. Call it from the main thread, since waiting on queueProcessing from within itself
        // would never end.
        dispatch::dispatch_sync(list_->queueProcessing(), [] {});
        loop_.runUntilIdle();
    }

    // Queues files as a product does: on queueProcessing, into the background context. With save, the
    // background helper's save (and so the badge); without, a bare save of that context.
    void queueFiles(int count, bool throughSaveDataBackground = true) {
        // The synchronous call keeps count and the flag, captured by reference, alive while the
        // block runs.
        dispatch::dispatch_sync(list_->queueProcessing(), [&] {
            auto context = list_->coreDataHelperBackground()->managedObjectContext();
            for (int i = 0; i < count; ++i) {
                // Numbering carries on from one call to the next, so names and track numbers stay
                // unique within a test: after queueFiles(10) the next file is 011.mp3.
                const int n = ++queued_;
                auto file = std::dynamic_pointer_cast<delvo::QueuedDelvoFile>(
                    coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("QueuedAudioFile", context));
                // Padding to three digits, as in 007.mp3, keeps the names in numeric order when
                // they are compared as text.
                const std::string name = foundation::NSString::stringWithFormat("%03i.mp3", n);
                file->setFileName(name);
                file->setFilePath("/var/mobile/Media/" + name);
                file->setValueForKey(coredata::Value(std::string("Import")), "QueueType");
                auto tag = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("ID3Tag", context);
                tag->setValueForKey(coredata::Value(std::string("Album")), "album");
                tag->setValueForKey(coredata::Value(n), "trackNumber");
                file->setValueForKey(coredata::Value(tag), "id3tag");
            }
            // A failed assertion leaves only this block, not the test; the settle below still
            // runs.
            if (throughSaveDataBackground) list_->saveDataBackground();
            else ASSERT_TRUE(context->save(nullptr));
        });
        settle();
    }
    std::optional<std::string> badge() { return nav_->tabBarItem()->badgeValue(); }
    // The new badge is read after settle, when both queues have done their part of the update.
    std::optional<std::string> badgeAfter(bool force) {
        list_->setTabbarBadge(force);
        settle();
        return badge();
    }
    // The queued records in the store, counted through a helper of its own.
    std::size_t storedFiles() {
        // A separate copy of the helper has its own view of the data, so the count does not depend
        // on what the list's context still holds in memory.
        auto fresh = list_->coreDataHelper()->copy();
        auto context = fresh->managedObjectContext();
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext("QueuedAudioFile", context));
        // 999 stands for a failed count; no test expects that number, so a failure cannot pass for
        // a result.
        return context->countForFetchRequestError(*request, nullptr).value_or(999);
    }
    std::shared_ptr<ui::UITableView> table() { return list_->tableView(); }
    NSIndexPath row(ui::NSInteger r) { return NSIndexPath(0, r); }
    // Calls the delegate method directly, so no touch is injected and the table's own selection
    // stays as it was.
    void tap(const NSIndexPath& indexPath) { list_->tableViewDidSelectRowAtIndexPath(*table(), indexPath); }
    // The mode and editing are switched on before the first row is selected, because a table
    // otherwise keeps just one row selected. Covering section 0 is enough, as the test files share
    // one section.
    void selectAll() {
        list_->setMultipleSelectionMode(true);
        list_->setEditingAnimated(true, false);
        for (ui::NSInteger r = 0; r < table()->numberOfRowsInSection(0); ++r)
            table()->selectRowAtIndexPathAnimatedScrollPosition(row(r), false, ui::UITableViewScrollPosition::None);
    }
    // Null while the list itself is on top, so the result also tells whether an editor was opened.
    std::shared_ptr<delvo::QueueEditTableViewController> openedEditor() {
        return std::dynamic_pointer_cast<delvo::QueueEditTableViewController>(nav_->topViewController());
    }

    std::shared_ptr<delvo::AppDelegate> delegate_;
    std::shared_ptr<Hooks> hooks_;
    std::shared_ptr<TestQueueList> list_;
    std::shared_ptr<ui::UINavigationController> nav_;
    // Counts the files queued so far in the test. Removals do not lower it, so it is not the
    // length of the queue.
    int queued_ = 0;
};

TEST_F(QueueTableViewControllerTest, TheBadgeCountsTheQueueAndLongQueuesInStepsOfTen) {
    EXPECT_EQ(badge(), std::nullopt) << "no queued file, no badge";
    EXPECT_EQ(dispatch::dispatch_queue_get_label(list_->queueProcessing()), "queueProcessing");
    for (int n = 1; n <= 10; ++n) {
        // The bare save leaves the badge alone, so the number checked next comes from the explicit
        // update.
        queueFiles(1, false);
        EXPECT_EQ(badgeAfter(false), std::to_string(n)) << "up to 10 every count shows";
    }
    struct Case {
        int total;
        bool force;
        std::optional<std::string> badge;
    };
    // The rows build on each other, since the queue and the badge carry over. The loop before them
    // leaves the badge at 10, and 15 is no multiple of ten, so the first row still shows 10 until
    // the second forces 15.
    const Case cases[] = {
        {15, false, "10"},  // an unforced update leaves it
        {15, true, "15"},
        {20, false, "20"},
        {20, true, "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        // Queues only what is missing: 15 - 10 = 5 files for the first row, 15 - 15 = 0 for the
        // second, then 5 and 0 again.
        queueFiles(c.total - queued_, false);
        EXPECT_EQ(badgeAfter(c.force), c.badge) << c.force;
    }
    // Every save of the background helper is a forced update.
    queueFiles(3);
    // 20 + 3 = 23 is no multiple of ten, so without the forced update the badge would still read
    // 20.
    EXPECT_EQ(badge(), "23");
}

TEST_F(QueueTableViewControllerTest, RemovingTwentyFiveFilesPostsOneToNineTenAndTwenty) {
    queueFiles(25);
    ASSERT_EQ(table()->numberOfRowsInSection(0), 25);
    selectAll();
    // Moves the list away from its top, so that the scroll back can be seen.
    table()->setContentOffset({0, 300});
    list_->removeSelectedDelvoFilesFromQueue();
    EXPECT_EQ(table()->contentOffset().y, 0) << "the list scrolls to its top";
    // Checked before settle: the removal goes on after the call returns, and the overlay would be
    // gone once both queues had run.
    ASSERT_TRUE(list_->overlay());
    EXPECT_TRUE(list_->overlay()->superview()) << "the load screen shows until the removal is done";
    settle();

    std::vector<std::string> expected{"Removing files from queue"};
    // Progress is posted for each of the first nine files and then at multiples of ten. The total
    // gets no text of its own unless it is such a number, so 25 files end with "20 of 25".
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20}) expected.push_back("Removing files from queue\n" + std::to_string(n) + " of 25");
    EXPECT_EQ(list_->texts, expected);
    EXPECT_FALSE(list_->overlay()->superview());
    EXPECT_EQ(table()->numberOfSections(), 0);
    EXPECT_EQ(storedFiles(), 0u);
    EXPECT_EQ(badge(), std::nullopt);
}

TEST_F(QueueTableViewControllerTest, RemovingOnlyTheSelectedFilesKeepsTheOthers) {
    queueFiles(5);
    list_->setMultipleSelectionMode(true);
    list_->setEditingAnimated(true, false);
    // Rows are picked out of order on purpose of the check: 3 and 1 are 004.mp3 and 002.mp3, which
    // leaves 001, 003 and 005.
    for (ui::NSInteger r : {3, 1}) table()->selectRowAtIndexPathAnimatedScrollPosition(row(r), false, ui::UITableViewScrollPosition::None);
    list_->removeSelectedDelvoFilesFromQueue();
    settle();
    ASSERT_EQ(table()->numberOfRowsInSection(0), 3);
    std::vector<std::string> left;
    // A row without text becomes an empty string and shows up as a difference in the comparison.
    for (ui::NSInteger r = 0; r < 3; ++r) left.push_back(table()->cellForRowAtIndexPath(row(r))->textLabel()->text().value_or(""));
    EXPECT_EQ(left, (std::vector<std::string>{"001.mp3", "003.mp3", "005.mp3"}));
    EXPECT_EQ(badge(), "3");
}

TEST_F(QueueTableViewControllerTest, TheActionMenusRemoveSelectedRemovesTheSelectedFiles) {
    queueFiles(4);
    // As start-up shows it: the list's navigation controller in a tab, where its sheets show.
    auto tabs = std::make_shared<ui::UITabBarController>();
    tabs->setViewControllers({nav_});
    window_->setRootViewController(tabs);
    loop_.runUntilIdle();
    list_->setMultipleSelectionMode(true);
    list_->setEditingAnimated(true, false);
    for (ui::NSInteger r : {0, 2}) table()->selectRowAtIndexPathAnimatedScrollPosition(row(r), false, ui::UITableViewScrollPosition::None);
    list_->showActionButtonMenu();
    // Goes through the sheet's button by its title, where the other removal tests call the list's
    // method themselves.
    ASSERT_TRUE(ui::EventInjection::pressAlertButtonWithTitle("Remove selected"));
    settle();
    EXPECT_EQ(storedFiles(), 2u);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(badge(), "2");
}

TEST_F(QueueTableViewControllerTest, ADoubleTapWhileCanEditItemAnswersNoOpensNothingAndResetsTheCounter) {
    queueFiles(3);
    hooks_->canEdit = false;
    tap(row(1));
    tap(row(1));
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
    // Lets the 0.2 s interval run out, so the refused pair cannot count towards the taps that
    // follow.
    loop_.advanceBySeconds(0.2);

    // The counter starts again: the next two taps are a new double tap.
    hooks_->canEdit = true;
    tap(row(1));
    loop_.advanceBySeconds(0.1);
    tap(row(1));
    // No settle is needed here: the second tap waits for queueProcessing to run the hooks, and the
    // editor is on the stack when it returns.
    auto editor = openedEditor();
    ASSERT_TRUE(editor) << "a double tap within 0.2 s opens the editor";
    EXPECT_EQ(editor->title(), "Edit");
    EXPECT_EQ(editor->queueProcessing(), list_->queueProcessing());
    // The log was never cleared, so this also shows that the refused double tap ran no hook.
    EXPECT_EQ(hooks_->calls, (std::vector<std::string>{"clearFields on queueProcessing", "initFields on queueProcessing"}));
    // The record belongs to the background context, so it is read on that context's queue. An
    // assertion that fails in here ends the block, not the test.
    dispatch::dispatch_sync(list_->queueProcessing(), [&] {
        auto record = editor->qDelvoFile();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->fileName(), "002.mp3");
        auto helper = editor->coreDataHelperBackground();
        EXPECT_EQ(helper->managedObjectContext(), list_->coreDataHelperBackground()->managedObjectContext())
            << "the editor shares the background context";
        auto results = helper->fetchedResultsController();
        ASSERT_TRUE(results);
        ASSERT_EQ(results->fetchedObjects().count(), 1u) << "its helper holds the edited record alone";
        EXPECT_EQ(results->fetchedObjects().objectAtIndex(0), record);
    });
}

TEST_F(QueueTableViewControllerTest, TapsFurtherApartThanTheIntervalAreSingleTaps) {
    queueFiles(2);
    tap(row(0));
    // Exactly 0.2 s already counts as too late, so this tests the edge of the interval; the double
    // tap in the test before had 0.1 s between its taps.
    loop_.advanceBySeconds(0.2);
    tap(row(0));
    loop_.advanceBySeconds(0.2);
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
    EXPECT_TRUE(hooks_->calls.empty());
}

TEST_F(QueueTableViewControllerTest, ASwipeDeletesOnlyWithTheDeleteStyle) {
    queueFiles(3);
    struct Case {
        ui::UITableViewCellEditingStyle style;
        int left;
    };
    // Delete comes last because it alone changes the store; the three styles before it must each
    // find and leave 3 files.
    for (const Case c : {Case{ui::UITableViewCellEditingStyle::Insert, 3}, Case{ui::UITableViewCellEditingStyle::None, 3},
                         Case{ui::UITableViewCellEditingStyle::InsertDelete, 3}, Case{ui::UITableViewCellEditingStyle::Delete, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.style));
        list_->tableViewCommitEditingStyleForRowAtIndexPath(*table(), c.style, row(0));
        settle();
        EXPECT_EQ(storedFiles(), static_cast<std::size_t>(c.left));
        EXPECT_EQ(table()->numberOfRowsInSection(0), c.left);
        EXPECT_EQ(badge(), std::to_string(c.left));
    }
    EXPECT_EQ(table()->cellForRowAtIndexPath(row(0))->textLabel()->text(), "002.mp3");
}

TEST_F(QueueTableViewControllerTest, NoSectionIndexAndNoPullDownRefresh) {
    queueFiles(12);
    EXPECT_EQ(list_->sectionIndexTitlesForTableView(*table()), std::nullopt);
    EXPECT_FALSE(list_->refreshControl());
    EXPECT_FALSE(table()->refreshControl());
    EXPECT_FALSE(kit::PullToRefreshView::pullToRefreshView(*table()));
    EXPECT_EQ(list_->navigationItem()->rightBarButtonItem()->systemItem(), ui::UIBarButtonSystemItem::Action);
}

TEST_F(QueueTableViewControllerTest, BelowSevenThePullToRefreshViewIsHidden) {
    // Sets the system version for as long as it lives, so it has to exist before the list is made.
    testsupport::TestDeviceRoot old("6.1");
    auto list = QueueTableViewController::initWithStyle(ui::UITableViewStyle::Grouped);
    auto nav = ui::UINavigationController::initWithRootViewController(list);
    window_->setRootViewController(nav);
    loop_.runUntilIdle();
    auto table = list->tableView();
    ASSERT_TRUE(kit::PullToRefreshView::pullToRefreshView(*table));
    // The view is attached to the table but kept from showing, unlike on the newer system in the
    // test before, where there is none.
    EXPECT_FALSE(kit::PullToRefreshView::showsPullToRefresh(*table));
    EXPECT_FALSE(list->refreshControl());
}

// Runs the test's remaining steps under a time limit: a hang aborts the program with a message
// instead of waiting for the test runner's timeout.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              // With the condition given, a wake-up without cause goes back to waiting, and a
              // finish signalled before the wait began is not missed. The result is false only if
              // the time ran out with finished_ still false.
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "watchdog: the main thread and queueProcessing wait on each other\n");
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            // The lock is released before the join: the thread needs the mutex to leave its wait,
            // so joining while holding it would hang.
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Declared last because members are initialised in this order, and the thread uses the other
    // three as soon as it starts.
    std::thread thread_;
};

// Regression: the removal once read the selection from queueProcessing by waiting on the main queue,
// while a double tap or a swipe on the main thread waited on queueProcessing.
TEST_F(QueueTableViewControllerTest, ADoubleTapAndASwipeDuringARemovalOfFiveHundredFilesDoNotDeadlock) {
    queueFiles(500);
    selectAll();
    // The rows stay selected when the mode goes off, as the 500 removals below show, and taps can
    // again count as a double tap.
    list_->setMultipleSelectionMode(false);
    // Lives to the end of the test body, so it covers the taps, the swipe and settle, but not the
    // fixture's destructor.
    Watchdog watchdog(std::chrono::seconds(120));
    list_->removeSelectedDelvoFilesFromQueue();
    // The main thread now waits on queueProcessing behind the removal, twice.
    tap(row(0));
    tap(row(0));
    list_->tableViewCommitEditingStyleForRowAtIndexPath(*table(), ui::UITableViewCellEditingStyle::Delete, row(1));
    settle();

    EXPECT_EQ(storedFiles(), 0u);
    EXPECT_EQ(table()->numberOfSections(), 0);
    EXPECT_FALSE(list_->overlay()->superview());
    // 500 is a multiple of ten, so here the full count does get its own text.
    EXPECT_EQ(list_->texts.back(), "Removing files from queue\n500 of 500");
    EXPECT_FALSE(openedEditor()) << "the tapped file had gone before the editor could have it";
    EXPECT_EQ(badge(), std::nullopt);
}

}  // namespace
}  // namespace enginetest
