/*
 * Checks how a content list turns an app's files into sections and rows, what loading its view
 * sets up, how a long press switches selection, and how a refresh empties it. Rows come from one
 * of two sources: the list's own grouping of the app's files, or the fetched results when a Core
 * Data helper is attached, and the two group digits differently. Showing the list loads its view,
 * so settings that affect loading come before that. Delays pass only when loop_ is advanced, while
 * the search started by a refresh runs on its own queue and must be waited for.
 */
#include "DelvoEngine/ContentTableViewController.h"

#include "ContentFixture.h"
#include "kit/BadgeTableViewCell.h"
#include "kit/PullToRefreshView.h"
#include "ui/UIBarItem.h"

namespace enginetest {
namespace {

using delvo::ContentTableViewController;
using ui::NSIndexPath;

class ContentTableViewControllerTest : public ContentFixture {
protected:
    static std::optional<std::string> nameAt(ContentTableViewController& list, NSIndexPath ip) {
        const auto item = list.getItemAtPosition(ip);
        // get_if gives null when the variant holds something else, such as monostate for a
        // position without an item; the pointer inside is then checked separately.
        const auto* file = std::get_if<std::shared_ptr<delvo::DelvoFile>>(&item);
        return file && *file ? (*file)->fileName() : std::optional<std::string>("<none>");
    }
};

TEST_F(ContentTableViewControllerTest, SectionsGroupDigitsUnderHashAndSkipEmptyNames) {
    // Five files but only four rows: "1999" and "7up" share "#", "alpha" and "Beta" get a section
    // each, and the empty name is left out although it stays in the sorted files.
    auto list = showApp(makeApp("com.example.a", "Tunes", named({"alpha", "Beta", "7up", "1999", ""})));
    auto table = list->tableView();

    ASSERT_TRUE(list->sectionsSorted());
    EXPECT_EQ(*list->sectionsSorted(), (std::vector<std::string>{"#", "A", "B"}));
    EXPECT_EQ(*list->sections(), (std::map<std::string, ui::NSInteger>{{"#", 2}, {"A", 1}, {"B", 1}}));
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"#", "A", "B"}));
    EXPECT_EQ(list->tableViewTitleForHeaderInSection(*table, 1), "A");
    EXPECT_EQ(list->tableViewSectionForSectionIndexTitleAtIndex(*table, "B", 2), 2);

    // The empty name sorts first, so "#" starts at the second sorted file.
    EXPECT_EQ(nameAt(*list, {0, 0}), "1999");
    // "1999" comes before "7up" because names compare by character, not by number value.
    EXPECT_EQ(nameAt(*list, {0, 1}), "7up");
    EXPECT_EQ(nameAt(*list, {1, 0}), "alpha");
    EXPECT_EQ(nameAt(*list, {2, 0}), "Beta");
    // Section 3 is one past the last, and the next line asks for a row beyond the single one in
    // "B"; both must give no item rather than a neighbour's file.
    EXPECT_EQ(nameAt(*list, {3, 0}), "<none>");
    EXPECT_EQ(nameAt(*list, {2, 5}), "<none>");

    auto cell = std::dynamic_pointer_cast<kit::BadgeTableViewCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "DelvoFileCell");
    EXPECT_EQ(cell->textLabel()->text(), "7up");
    EXPECT_EQ(cell->accessoryType(), ui::UITableViewCellAccessoryType::DetailDisclosureButton);
    EXPECT_FALSE(cell->showsBadge());
}

TEST_F(ContentTableViewControllerTest, SectionKeyIsTheFirstCharacterUpperCased) {
    // "émile" shows that the key is a whole character, not its first byte, and that accents
    // survive upper-casing. Only digits are gathered under "#"; "_" stays its own key. An empty or
    // missing name has no key, which is what keeps it out of the sections.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"alpha", "A"},
        {"Alpha", "A"},
        {"émile", "É"},
        {"0.mp3", "#"},
        {"_x", "_"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(ContentTableViewController::sectionKeyForName(name), key) << name.value_or("(none)");
}

TEST_F(ContentTableViewControllerTest, AnAppWithoutFilesHasNoSectionsTitlesIndexOrItems) {
    auto list = showApp(makeApp("com.example.a", "Empty", {}));
    auto table = list->tableView();
    EXPECT_EQ(table->numberOfSections(), 0);
    // With no sections, asking for the title of section 0 must give nothing instead of reading
    // past the end.
    EXPECT_FALSE(list->tableViewTitleForHeaderInSection(*table, 0));
    EXPECT_FALSE(list->sectionIndexTitlesForTableView(*table));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(list->getItemAtPosition({0, 0})));
}

TEST_F(ContentTableViewControllerTest, InitSendsInitHelperOnceAndLeavesNoHelperWhileInitWithDelvoAppSendsNothing) {
    auto made = ContentTableViewController::makeWithInit();
    EXPECT_FALSE(made->coreDataHelper());
    EXPECT_EQ(contentHooks_->calls, std::vector<std::string>{"initHelper"});

    contentHooks_->calls.clear();
    auto list = ContentTableViewController::initWithDelvoApp(makeApp("com.example.a", "A", {}));
    EXPECT_FALSE(list->coreDataHelper());
    EXPECT_TRUE(contentHooks_->calls.empty());
}

TEST_F(ContentTableViewControllerTest, ViewDidLoadSetsTitleButtonMenusAndRefreshControlThenSendsTheHook) {
    auto list = showApp(makeApp("com.example.a", "Tunes", named({"a"})));
    EXPECT_EQ(list->title(), "Tunes");
    auto button = list->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->systemItem(), ui::UIBarButtonSystemItem::Action);
    EXPECT_FALSE(list->multipleSelectionMode());
    ASSERT_TRUE(list->openOriginalInExternalAppSelectedURIs());
    // Present but empty: the list is created on loading and gets its entries only when the menu of
    // file managers is built.
    EXPECT_TRUE(list->openOriginalInExternalAppSelectedURIs()->empty());
    EXPECT_TRUE(list->refreshControl());
    // Just one of the two refresh controls may exist; the 6.1 test at the end expects the reverse.
    EXPECT_FALSE(kit::PullToRefreshView::pullToRefreshView(*list->tableView()));
    // The order counts: the menus are built before the product's own hook runs, so that hook finds
    // them ready.
    EXPECT_EQ(contentHooks_->calls, (std::vector<std::string>{"initActionSheetMenusHelper", "viewDidLoadHelper"}));
}

TEST_F(ContentTableViewControllerTest, TheActionButtonIsLeftOutForProductNineAndWhenARightButtonExists) {
    // Set before the list is shown, since the button is decided while the view loads; 1 is set
    // again below so that the second half tests only the existing button.
    delegate_->setApplication(9);
    auto nine = showApp(makeApp("com.example.a", "A", {}));
    EXPECT_FALSE(nine->navigationItem()->rightBarButtonItem());

    delegate_->setApplication(1);
    auto own = ContentTableViewController::initWithDelvoApp(makeApp("com.example.b", "B", {}));
    auto done = ui::UIBarButtonItem::initWithBarButtonSystemItemTargetAction(ui::UIBarButtonSystemItem::Done,
                                                                             [](ui::UIBarButtonItem&) {});
    // Put in place before show(), so that loading finds a right button and must keep it.
    own->navigationItem()->setRightBarButtonItem(done);
    show(own);
    EXPECT_EQ(own->navigationItem()->rightBarButtonItem(), done);
}

TEST_F(ContentTableViewControllerTest, ALongPressFlipsMultipleSelectionAndMarksTheRowAfterItsCleanUp) {
    auto list = showApp(makeApp("com.example.a", "A", named({"a", "b"})));
    auto table = list->tableView();
    auto advance = [&](double s) { loop_.advanceBySeconds(s); };

    // The advance callback lets the press itself move the loop's time, as the recognizer needs the
    // time to pass while the finger is down.
    ASSERT_TRUE(ui::EventInjection::longPressRow(*table, {0, 0}, 1.0, advance));
    EXPECT_TRUE(list->multipleSelectionMode());
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(list->tableViewEditingStyleForRowAtIndexPath(*table, {0, 0}),
              ui::UITableViewCellEditingStyle::InsertDelete);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    // The row is marked 0.3 s after the press: at 0.29 s nothing is selected yet, and at 0.31 s
    // the row is. Marking it at once would be undone by the clean-up that follows the press.
    loop_.advanceBySeconds(0.29);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    loop_.advanceBySeconds(0.02);
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<NSIndexPath>{NSIndexPath(0, 0)});

    // A second press, on another row, flips the mode back, and even after the delay no editing
    // remains.
    ASSERT_TRUE(ui::EventInjection::longPressRow(*table, {1, 0}, 1.0, advance));
    loop_.advanceBySeconds(0.3);
    EXPECT_FALSE(list->multipleSelectionMode());
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(list->tableViewEditingStyleForRowAtIndexPath(*table, {0, 0}), ui::UITableViewCellEditingStyle::Delete);
}

TEST_F(ContentTableViewControllerTest, AReusedCellKeepsOneLongPressThroughReloads) {
    auto list = showApp(makeApp("com.example.a", "A", named({"a", "b"})));
    auto table = list->tableView();
    // Each reload hands out cells again; adding a recognizer every time would leave several on one
    // cell, and a single press would then flip the mode more than once.
    for (int i = 0; i < 4; ++i) table->reloadData();
    auto cell = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    int presses = 0;
    for (const auto& r : cell->gestureRecognizers()) presses += std::dynamic_pointer_cast<ui::UILongPressGestureRecognizer>(r) ? 1 : 0;
    EXPECT_EQ(presses, 1);

    // The one it keeps still answers a press.
    ASSERT_TRUE(ui::EventInjection::longPressRow(*table, {0, 0}, 1.0, [&](double s) { loop_.advanceBySeconds(s); }));
    EXPECT_TRUE(list->multipleSelectionMode());
}

TEST_F(ContentTableViewControllerTest, ARecognizerInAnyStateButBeganChangesNothing) {
    auto list = showApp(makeApp("com.example.a", "A", named({"a"})));
    auto cell = list->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    ui::UILongPressGestureRecognizer recognizer;
    // A recognizer that was never pressed stays in the possible state.
    auto shared = std::make_shared<ui::UILongPressGestureRecognizer>();
    cell->addGestureRecognizer(shared);
    list->handleLongPress(*shared);
    // This one has no view at all, so the state must be checked before the cell is looked up.
    list->handleLongPress(recognizer);
    loop_.advanceBySeconds(1);
    EXPECT_FALSE(list->multipleSelectionMode());
    EXPECT_FALSE(list->tableView()->isEditing());
}

TEST_F(ContentTableViewControllerTest, WithAHelperAttachedTheTableIsTheFetchedResults) {
    auto app = makeApp("com.example.a", "A", named({"one", "two", "7"}));
    // A copy is set up, so the entity, sorting and section key path chosen here belong to this
    // list's helper.
    auto helper = delegate_->cdh()->copy();
    helper->setEntityName(std::string("AudioFile"));
    helper->setSortKeyNamesAndSorters({{"fileName", "localizedCaseInsensitiveCompare:"}});
    helper->setSectionNameKeyPath(std::string("uppercaseFirstLetterOfName"));
    ASSERT_TRUE(delegate_->cdh()->managedObjectContext()->save(nullptr));

    auto queue = std::make_shared<QueueListStandIn>();
    queue->setCoreDataHelper(helper);
    show(queue);
    auto table = queue->tableView();
    // The base's sections: "7" stays a digit there, and short lists have no index.
    EXPECT_EQ(table->numberOfSections(), 3);
    // The fetched sections follow the key path, so "7" is its own title here, where the list's own
    // grouping would say "#". "one" and "two" follow, which puts "two" at {2, 0}.
    EXPECT_EQ(queue->tableViewTitleForHeaderInSection(*table, 0), "7");
    EXPECT_FALSE(queue->sectionIndexTitlesForTableView(*table));
    auto cell = table->cellForRowAtIndexPath({2, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "two");
}

TEST_F(ContentTableViewControllerTest, RefreshEmptiesTheListStartsTheAppsSearchAndEndsRefreshing) {
    auto list = showApp(makeApp("com.example.a", "A", named({"a"})));
    // The Apps list that pushed this list has loaded its view.
    (void)list_->view();
    auto control = list->refreshControl();
    ASSERT_TRUE(control);
    // Started by hand, so that finding it stopped afterwards proves that refresh() ended it.
    control->beginRefreshing();
    list->refresh(control.get());
    // The sections are gone, not just empty, and the row source must answer 0 for that state.
    EXPECT_FALSE(list->sections());
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_EQ(list->numberOfSectionsInTableView(*list->tableView()), 0);
    // The one-app search runs on its own queue and ends with its result.
    waitForSearchResult();
    EXPECT_EQ(frontAlertView()->title(), "Single app Search Complete");
}

// Runs on 6.1, where the list has no refresh control and uses the pull-to-refresh view instead.
class ContentTableViewControllerSix : public ContentFixture {
protected:
    ContentTableViewControllerSix() : ContentFixture(deviceOptions("6.1")) {}
};

TEST_F(ContentTableViewControllerSix, BelowSevenAPullToRefreshViewRefreshesAndStops) {
    auto list = showApp(makeApp("com.example.a", "A", named({"a"})));
    (void)list_->view();
    EXPECT_FALSE(list->refreshControl());
    auto pull = kit::PullToRefreshView::pullToRefreshView(*list->tableView());
    ASSERT_TRUE(pull);
    pull->startAnimating();
    // There is no control to pass, so refresh() must accept null and stop the pull view by itself.
    list->refresh(nullptr);
    EXPECT_FALSE(pull->isAnimating());
    EXPECT_FALSE(list->sections());
    // The search is still running on its queue; waiting lets it finish before the fixture is torn
    // down.
    waitForSearchResult();
}

}  // namespace
}  // namespace enginetest
