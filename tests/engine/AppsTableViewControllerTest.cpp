#include "DelvoEngine/AppsTableViewController.h"

#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/DelvoApp.h"
#include "SearchFixture.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "kit/BadgeTableViewCell.h"
#include "support/RunLoopUntil.h"
#include "ui/UIImageView.h"
#include "ui/UINavigationController.h"

namespace enginetest {
namespace {

class AppsTableViewControllerTest : public SearchFixture {
protected:
    std::string flagPath() { return delvo::AppDelegate::getSearchCompletedFlagFilePath()->path(); }
    bool flagExists() { return foundation::NSFileManager::defaultManager()->fileExistsAtPath(flagPath()); }
    static std::shared_ptr<ui::UIAlertView> front() { return std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert()); }

    // Loads the list's view inside a navigation stack on the window.
    void showList() {
        nav_ = ui::UINavigationController::initWithRootViewController(list_);
        window_->setRootViewController(nav_);
        (void)list_->view();
        loop_.runUntilIdle();
    }
    // Runs the search the list started on its queue until its result alert shows (real time: the
    // queue is a real thread).
    void waitForResult() {
        ASSERT_TRUE(testsupport::runLoopUntil(loop_.loop(), [&] {
            auto a = front();
            return a && a->title() && a->title()->find("Search Complete") != std::string::npos;
        }));
    }
    void installApps() {
        auto my = userApp("com.example.my", "MyApp", "0A1B");
        file(my.bundle + "/Sounds/a.mp3");
        file(my.data + "/Documents/b.wav");
        systemApp("com.example.sys", "Sys");
        file("/Applications/Sys.app/tone.caf");
    }
    std::shared_ptr<ui::UINavigationController> nav_;
};

TEST_F(AppsTableViewControllerTest, TheFirstStartAsksTwoSecondsAfterTheViewLoadsAndOkRunsAFullSearch) {
    installApps();
    showList();
    EXPECT_EQ(list_->title(), "Apps");
    ASSERT_TRUE(list_->navigationItem()->rightBarButtonItem());
    loop_.advanceBySeconds(1.9);
    EXPECT_FALSE(front());
    loop_.advanceBySeconds(0.1);
    auto question = front();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->tag(), 0);
    EXPECT_EQ(question->title(), "Start search");
    EXPECT_EQ(question->message(),
              "App will now search your apps for audio files. The results will be cached for quicker loading the next time the app is "
              "launched.");
    ASSERT_TRUE(question->pressButtonAtIndex(1));
    EXPECT_FALSE(flagExists());
    EXPECT_TRUE(delegate_->fileSearchIsActive());
    EXPECT_EQ(dispatch::dispatch_queue_get_label(list_->fileSearchQueue()), "fileSearch");
    waitForResult();
    auto result = front();
    EXPECT_EQ(result->title(), "Full Search Complete");
    EXPECT_EQ(result->message(), "App found 3 apps containing 3 audio files.");
    EXPECT_TRUE(flagExists());
    EXPECT_FALSE(delegate_->fileSearchIsActive());
    EXPECT_FALSE(list_->overlay()->superview());
    result->pressButtonAtIndex(0);
    loop_.runUntilIdle();

    // Each app with its name, icon lookup and count badge.
    auto table = list_->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    auto cell = std::dynamic_pointer_cast<kit::BadgeTableViewCell>(list_->tableViewCellForRowAtIndexPath(*table, ui::NSIndexPath(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "MyApp");
    EXPECT_EQ(cell->badgeString(), "2");
    EXPECT_EQ(cell->accessoryType(), ui::UITableViewCellAccessoryType::DisclosureIndicator);
}

TEST_F(AppsTableViewControllerTest, CancelOnTheFirstQuestionLeavesNoFlagAndNoSearch) {
    showList();
    loop_.advanceBySeconds(2.0);
    ASSERT_TRUE(front());
    front()->pressButtonAtIndex(0);
    loop_.runUntilIdle();
    EXPECT_FALSE(flagExists());
    EXPECT_FALSE(list_->fileSearchQueue());
}

TEST_F(AppsTableViewControllerTest, CachedAppsWithoutTheFlagAskToResumeAndCancelWritesTheFlag) {
    installApps();
    showList();
    loop_.advanceBySeconds(2.0);
    front()->pressButtonAtIndex(1);
    waitForResult();
    front()->pressButtonAtIndex(0);

    struct Case {
        bool flag;
        bool asks;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.flag);
        if (!c.flag) std::filesystem::remove(device_.hostPath(flagPath()));
        // A new list over the same cache, as the next start has it.
        auto next = std::make_shared<TestAppsList>();
        next->init();
        next->setCoreDataHelper(list_->coreDataHelper()->copy());
        next->coreDataHelper()->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
        (void)next->view();
        loop_.advanceBySeconds(2.0);
        auto q = front();
        EXPECT_EQ(q != nullptr, c.asks);
        if (!q) continue;
        EXPECT_EQ(q->title(), "Incomplete search");
        EXPECT_EQ(q->message(), "The last audio search did not complete. Would you like to start the search process from where it left off?");
        q->pressButtonAtIndex(0);
        EXPECT_TRUE(flagExists());
    }
}

TEST_F(AppsTableViewControllerTest, TheResultMessageNamesWhatWasFound) {
    struct Case {
        bool full;
        std::optional<std::string> id;
        std::int64_t apps, files, removed;
        const char* title;
        const char* message;
    };
    systemApp("com.example.music", "Music");
    const Case cases[] = {
        {false, std::nullopt, 3, 12, 1, "Partial Search Complete", "App found 3 new apps containing 12 audio files (1 deleted app was removed from the list)."},
        {true, std::nullopt, 0, 0, 0, "Full Search Complete", "App was unable to find any apps containing audio files."},
        {false, std::string("com.example.music"), 1, 1, 0, "Single app Search Complete", "App found 1 audio file for the app Music."},
        {true, std::nullopt, 1, 1, 2, "Full Search Complete", "App found 1 app containing 1 audio file (2 deleted apps were removed from the list)."},
        {false, std::nullopt, 0, 0, 0, "Partial Search Complete", "App was unable to find any new apps containing audio files."},
        {false, std::string("com.example.music"), 0, 0, 0, "Single app Search Complete", "App was unable to find any audio files for the app Music."},
    };
    showList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        list_->setTotalDelvoAppsFound(c.apps);
        list_->setTotalDelvoFilesFound(c.files);
        list_->setTotalAppsRemoved(c.removed);
        list_->fileSearchDidCompleteUsingAppId(c.full, c.id);
        auto a = front();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->title(), c.title);
        EXPECT_EQ(a->message(), c.message);
        EXPECT_EQ(a->numberOfButtons(), 1);
        a->pressButtonAtIndex(0);
    }
}

TEST_F(AppsTableViewControllerTest, SwipingAnAppAwayDeletesItsFileRecordsButKeepsTheAppRecord) {
    installApps();
    showList();
    loop_.advanceBySeconds(2.0);
    front()->pressButtonAtIndex(1);
    waitForResult();
    front()->pressButtonAtIndex(0);
    loop_.runUntilIdle();
    auto table = list_->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    table->showDeleteConfirmationForRowAtIndexPath(ui::NSIndexPath(0, 0));
    table->commitEditingForRowAtIndexPath(ui::NSIndexPath(0, 0));
    loop_.runUntilIdle();
    EXPECT_EQ(table->numberOfSections(), 1);  // only Sys is left
    auto h = list_->coreDataHelper()->copy();
    h->setPredicate(nullptr);
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext("AudioApp", h->managedObjectContext()));
    std::optional<foundation::NSError> error;
    EXPECT_EQ(h->managedObjectContext()->executeFetchRequestError(*request, &error)->count(), 2u);
    EXPECT_TRUE(std::filesystem::exists(device_.hostPath("/Applications/Sys.app/tone.caf")));
}

TEST_F(AppsTableViewControllerTest, TappingAnAppPushesItsContentList) {
    installApps();
    showList();
    loop_.advanceBySeconds(2.0);
    front()->pressButtonAtIndex(1);
    waitForResult();
    front()->pressButtonAtIndex(0);
    loop_.runUntilIdle();
    list_->tableViewDidSelectRowAtIndexPath(*list_->tableView(), ui::NSIndexPath(0, 0));
    auto content = std::dynamic_pointer_cast<delvo::ContentTableViewController>(nav_->topViewController());
    ASSERT_TRUE(content);
    EXPECT_EQ(content, list_->contentTableViewController());
    EXPECT_EQ(content->delvoApp()->bundleID(), "com.example.my");
    EXPECT_FALSE(content->coreDataHelper());
}

}  // namespace
}  // namespace enginetest
