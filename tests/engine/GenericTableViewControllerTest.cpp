#include "DelvoEngine/GenericTableViewController.h"

#include "CacheFixture.h"
#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "coredata/NSManagedObjectContext.h"
#include "dispatch/BackgroundTasks.h"
#include "foundation/NSLog.h"
#include "foundation/NSNumberFormatter.h"
#include "ui/UIBarItem.h"
#include "ui/UINavigationController.h"
#include "ui/UITableViewCell.h"

namespace enginetest {
namespace {

using coredata::NSEntityDescription;
using delvo::CoreDataHelper;
using delvo::DelvoApp;
using delvo::DelvoFile;
using delvo::GenericTableViewController;
using ui::NSIndexPath;

// A list with plain cells that counts the rows it is asked to open.
class CountingList : public GenericTableViewController {
public:
    CountingList() : GenericTableViewController(WithHelper{}) {}
    std::shared_ptr<ui::UITableViewCell> tableViewCellForRowAtIndexPath(ui::UITableView&, const NSIndexPath&) override {
        return std::make_shared<ui::UITableViewCell>(ui::UITableViewCellStyle::Default, std::string("Cell"));
    }
    void tableViewDidSelectRowAtIndexPath(ui::UITableView&, const NSIndexPath& ip) override { opened.push_back(ip); }
    std::vector<NSIndexPath> opened;
};

class GenericTableViewControllerTest : public CacheFixture {
protected:
    // Apps named by the texts, each with one file, saved through a sibling helper.
    void addApps(const std::vector<std::string>& names) {
        auto writer = appsHelper();
        auto ctx = writer->managedObjectContext();
        for (const auto& name : names) {
            auto app = std::dynamic_pointer_cast<DelvoApp>(NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", ctx));
            app->setAppName(name);
            app->setBundleID("id." + name);
            auto f = std::dynamic_pointer_cast<DelvoFile>(NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioFile", ctx));
            f->setFileName("a.mp3");
            f->setDelvoApp(app);
        }
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(ctx->save(&error));
    }
    // A list over the apps query, its table 320 x 460 in a host view (the load screen's superview).
    std::shared_ptr<CountingList> makeList() {
        auto list = std::make_shared<CountingList>();
        list->setCoreDataHelper(appsHelper());
        host_ = std::make_shared<ui::UIView>(ui::CGRect{{0, 0}, {320, 460}});
        window_->addSubview(host_);
        list->view()->setFrame({{0, 0}, {320, 460}});
        host_->addSubview(list->view());
        list->tableView()->reloadData();
        return list;
    }
    std::shared_ptr<ui::UIView> host_;
};

TEST_F(GenericTableViewControllerTest, TheLoadScreenCentresItsLabelAndSpinnerAndShowsOnce) {
    auto list = makeList();
    auto left = ui::UIBarButtonItem::initWithTitleStyleTargetAction(std::string("L"), ui::UIBarButtonItemStyle::Plain, nullptr);
    auto right = ui::UIBarButtonItem::initWithTitleStyleTargetAction(std::string("R"), ui::UIBarButtonItemStyle::Plain, nullptr);
    list->navigationItem()->setLeftBarButtonItem(left);
    list->navigationItem()->setRightBarButtonItem(right);

    list->createLoadScreen();
    list->createLoadScreen();
    int overlays = 0;
    for (auto& v : host_->subviews()) overlays += v->tag() == 1;
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(host_->subviews().back(), list->overlay());
    EXPECT_EQ(list->yourLabel()->center().x, 160);
    EXPECT_EQ(list->yourLabel()->center().y, 245);
    EXPECT_EQ(list->loading()->superview(), list->yourLabel());
    EXPECT_EQ(list->loading()->center().x, 150);
    EXPECT_EQ(list->loading()->center().y, 30);
    EXPECT_TRUE(list->loading()->isAnimating());
    EXPECT_FALSE(left->isEnabled());
    EXPECT_FALSE(right->isEnabled());

    list->addTextToLoadScreen("Full search");
    EXPECT_EQ(list->yourLabel()->text(), "Full search");
    list->removeLoadScreen();
    EXPECT_FALSE(list->overlay()->superview());
    EXPECT_TRUE(right->isEnabled());
    EXPECT_FALSE(left->isEnabled());  // only a left button tagged 1 is given back

    left->setTag(1);
    list->createLoadScreen();
    list->removeLoadScreen();
    EXPECT_TRUE(left->isEnabled());
}

TEST_F(GenericTableViewControllerTest, TheSectionIndexShowsFromElevenRecords) {
    addApps({"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota", "Kappa"});
    auto list = makeList();
    auto& table = *list->tableView();
    EXPECT_FALSE(list->sectionIndexTitlesForTableView(table));

    addApps({"Lambda"});
    auto eleven = makeList();
    auto titles = eleven->sectionIndexTitlesForTableView(*eleven->tableView());
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->front(), "A");
    EXPECT_EQ(eleven->numberOfSectionsInTableView(*eleven->tableView()), static_cast<ui::NSInteger>(titles->size()));
    EXPECT_EQ(eleven->tableViewTitleForHeaderInSection(*eleven->tableView(), 1), "B");
}

TEST_F(GenericTableViewControllerTest, RefreshDataMergesThenRefetchesOnlyForARealChange) {
    auto list = makeList();
    EXPECT_EQ(list->tableView()->numberOfSections(), 0);

    // Empty or missing sets: nothing is queued.
    list->refreshData(foundation::NSNotification("NSManagedObjectContextDidSaveNotification"));
    list->refreshData(foundation::NSNotification("NSManagedObjectContextDidSaveNotification", {},
                                                 foundation::PlistValue::Dictionary{{"inserted", foundation::PlistValue::Array{}}}));
    loop_.runUntilIdle();

    // A sibling context's save reaches the list through the handler, registered as the Apps list does.
    auto token = foundation::NSNotificationCenter::defaultCenter().addObserverForNameObjectUsingBlock(
        coredata::NSManagedObjectContextDidSaveNotification, {}, [list](const foundation::NSNotification& n) { list->refreshData(n); });
    addApps({"Alpha"});
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);  // nothing before the main queue runs
    loop_.runUntilIdle();
    EXPECT_EQ(list->tableView()->numberOfSections(), 1);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(GenericTableViewControllerTest, AReloadKeepsTheSelectionWhileTheRowExists) {
    addApps({"Alpha", "Amber", "Beta"});
    auto list = makeList();
    auto table = list->tableView();
    table->selectRowAtIndexPathAnimatedScrollPosition(NSIndexPath(0, 1), false, ui::UITableViewScrollPosition::None);
    list->reloadDataHelper();
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 1));

    // Deleting the selected app's files takes its row (and so its index path) away.
    auto ctx = list->coreDataHelper()->managedObjectContext();
    auto app = std::dynamic_pointer_cast<DelvoApp>(list->coreDataHelper()->fetchedResultsController()->objectAtIndexPath(NSIndexPath(0, 1)));
    for (auto& f : app->delvoFiles()) ctx->deleteObject(f);
    list->saveData();
    loop_.runUntilIdle();
    list->reloadDataHelper();
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(GenericTableViewControllerTest, WithoutAppListTheCheckAnswersNoAndAlertsOnlyWhenAsked) {
    auto list = makeList();
    EXPECT_TRUE(list->checkIfAppListExists(true));
    EXPECT_FALSE(frontAlertText());
    std::filesystem::remove(device_.hostPath("/usr/lib/libapplist.dylib"));
    foundation::NSLogCapture log;
    EXPECT_FALSE(list->checkIfAppListExists(false));
    EXPECT_TRUE(log.contains("Applist not found"));
    EXPECT_FALSE(frontAlertText());
    EXPECT_FALSE(list->checkIfAppListExists(true));
    auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), 200);
    EXPECT_EQ(alert->title(), "Library missing");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
}

TEST_F(GenericTableViewControllerTest, TheBackgroundTaskEndsOnceWhetherByExpiryOrByTheList) {
    auto list = makeList();
    list->endBackgroundUpdateTask();  // none running: nothing
    list->beginBackgroundUpdateTask();
    auto& tasks = dispatch::BackgroundTasks::shared();
    ASSERT_NE(list->backgroundUpdateTask(), dispatch::UIBackgroundTaskInvalid);
    EXPECT_EQ(tasks.runningCount(), 1u);
    tasks.expireAll();
    loop_.runUntilIdle();
    EXPECT_EQ(tasks.runningCount(), 0u);
    EXPECT_EQ(list->backgroundUpdateTask(), dispatch::UIBackgroundTaskInvalid);
    list->endBackgroundUpdateTask();
}

TEST(CharIsNumTest, ANumberFormatterWithDefaultSettingsDecides) {
    struct Case {
        const char* text;
        bool number;
    };
    for (const Case c : {Case{"0", true}, Case{"7", true}, Case{"\u0663", true}, Case{"12", true}, Case{"a", false}, Case{"#", false},
                         Case{"", false}, Case{".", false}, Case{"-", false}, Case{"1a", false}, Case{" ", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GenericTableViewController::charIsNum(c.text), c.number);
    }
}

// Remote control on a table of two sections, 3 and 2 rows: A1 A2 A3 / B1 B2.
class ExternalControlTest : public GenericTableViewControllerTest {
protected:
    void SetUp() override {
        addApps({"A1", "A2", "A3", "B1", "B2"});
        list_ = makeList();
        table_ = list_->tableView();
        table_->layoutIfNeeded();
    }
    void select(std::optional<NSIndexPath> ip) {
        table_->selectRowAtIndexPathAnimatedScrollPosition(ip, false, ui::UITableViewScrollPosition::None);
    }
    std::shared_ptr<CountingList> list_;
    std::shared_ptr<ui::UITableView> table_;
};

TEST_F(ExternalControlTest, TheArrowsMoveTheSelectionWithoutWrappingOrOpening) {
    struct Case {
        std::optional<NSIndexPath> from;
        const char* frame;
        std::optional<NSIndexPath> to;
    };
    const Case cases[] = {
        {NSIndexPath(0, 2), "556200002f6", NSIndexPath(1, 0)},
        {NSIndexPath(1, 1), "556200002f6", NSIndexPath(1, 1)},
        {NSIndexPath(1, 0), "556200001f7", NSIndexPath(0, 2)},
        {NSIndexPath(0, 1), "556200001f7", NSIndexPath(0, 0)},
        {NSIndexPath(0, 0), "556200001f7", NSIndexPath(0, 0)},
        {std::nullopt, "556200002f6", NSIndexPath(0, 0)},
        {std::nullopt, "556200001f7", std::nullopt},
        // The identify frame, an upper-case variant, a release frame and nothing at all change nothing.
        {NSIndexPath(0, 1), "553012fa", NSIndexPath(0, 1)},
        {NSIndexPath(0, 1), "556200002F6", NSIndexPath(0, 1)},
        {NSIndexPath(0, 1), "5532000fd", NSIndexPath(0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        select(c.from);
        list_->externalControl(std::string(c.frame));
        EXPECT_EQ(table_->indexPathForSelectedRow(), c.to);
    }
    select(NSIndexPath(0, 1));
    list_->externalControl(std::nullopt);
    EXPECT_EQ(table_->indexPathForSelectedRow(), NSIndexPath(0, 1));
    EXPECT_TRUE(list_->opened.empty());
}

TEST_F(ExternalControlTest, SelectPlayAndNextTrackOpenTheRowMenuAndPreviousTrackGoBack) {
    for (const char* frame : {"55520008079", "553201fa", "553208f3"}) {
        SCOPED_TRACE(frame);
        list_->opened.clear();
        select(std::nullopt);
        list_->externalControl(std::string(frame));
        EXPECT_TRUE(list_->opened.empty());
        select(NSIndexPath(1, 0));
        list_->externalControl(std::string(frame));
        EXPECT_EQ(list_->opened, std::vector<NSIndexPath>{NSIndexPath(1, 0)});
    }
    for (const char* frame : {"555200040b9", "5532010eb"}) {
        SCOPED_TRACE(frame);
        auto root = std::make_shared<ui::UIViewController>();
        auto nav = ui::UINavigationController::initWithRootViewController(root);
        auto pushed = std::make_shared<CountingList>();
        nav->pushViewControllerAnimated(pushed, false);
        pushed->externalControl(std::string(frame));
        EXPECT_EQ(nav->topViewController(), root);
    }
}

}  // namespace
}  // namespace enginetest
