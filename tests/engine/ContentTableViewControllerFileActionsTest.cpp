/*
 * Drives a content list's file menus the way a user does: open a row's menu or the action button's
 * menu, press a title, then read the next sheet, alert, opened URL or recorded hook call. The
 * sheets form a chain, so each press must follow the sheet that offers its title. contentHooks_
 * collects calls as text for the whole test, which is why the tests either clear it or look at its
 * last entry. Delayed steps run only when loop_ is advanced. The derived fixtures change nothing
 * but the device options, which have to reach the base constructor before anything is shown.
 */
#include "ContentFixture.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSString.h"
#include "ui/UIApplication.h"
#include "ui/UIDocumentInteractionController.h"

namespace enginetest {
namespace {

using delvo::ContentMenuEntry;
using delvo::ContentTableViewController;
using ui::NSIndexPath;
using Strings = std::vector<std::string>;

// Also the base of the file manager and iPad fixtures below, which inherit its helpers and replace
// only the device.
class ContentTableViewControllerFileActionsTest : public ContentFixture {
protected:
    // The options are a constructor argument because ContentFixture takes them when it is built; a
    // derived fixture cannot change them later in SetUp.
    explicit ContentTableViewControllerFileActionsTest(const devicegen::DeviceOptions& options = deviceOptions("9.3"))
        : ContentFixture(options) {}

    // A user app with two bundle files and one data file, shown in its list (sections S, T, X).
    std::shared_ptr<ContentTableViewController> showUserApp() {
        // Fills app_ first, as bundleParent() and the expected data paths read it. The identifier
        // is the same as the listed app's; in the path test below, an app without an identifier
        // gets no path.
        app_ = userApp("com.example.my", "MyApp", "0A1B");
        // The number in each triple tells where the file lies: those with 1 are expected under the
        // bundle's parent folder, the one with 2 under the data folder. Sorted by name, song.wav
        // is row {0, 0}, top.caf {1, 0} and x.caf {2, 0}.
        return showApp(makeApp("com.example.my", "MyApp",
                               {{"x.caf", "Sounds", 1}, {"top.caf", "", 1}, {"song.wav", "Documents", 2}}));
    }
    std::string bundleParent() const {
        // Links are resolved before the last component is cut off, so the result compares equal to
        // the resolved paths the list gives. Relative paths of a user app's bundle files start at
        // this parent, not in the bundle. Call it only after app_ is filled.
        return foundation::NSString::stringByDeletingLastPathComponent(
            foundation::DeviceRoot::devicePathResolvingLinks(app_.bundle));
    }
    // The row menu of a row, then the entry of it with that title.
    void openRowMenu(ContentTableViewController& list, NSIndexPath row) {
        // ASSERT_TRUE returns from the function it stands in, so this helper must return void, and
        // a failure here ends the helper but not the calling test.
        ASSERT_TRUE(ui::EventInjection::tapAccessory(*list.tableView(), row));
        ASSERT_TRUE(frontSheet());
    }
    // Empty until showUserApp() or the test itself assigns it.
    UserApp app_;
};

TEST_F(ContentTableViewControllerFileActionsTest, TheMenuTreeHoldsOpenInAddToAndSendVia) {
    auto list = showUserApp();
    ASSERT_TRUE(list->mainMenu());
    const auto& tree = *list->mainMenu();
    ASSERT_EQ(tree.size(), 3U);
    // Whole entries are compared, so the titles, their order and the absence of further children
    // are checked together.
    EXPECT_EQ(tree[0], ContentMenuEntry::submenu("Open in...", {ContentMenuEntry::text("Built-in player/viewer"),
                                                                ContentMenuEntry::text("Path viewer"),
                                                                ContentMenuEntry::text("External app (copy)"),
                                                                ContentMenuEntry::text("External app (original)")}));
    EXPECT_EQ(tree[1], TestContentHooks::addToMenu());
    EXPECT_EQ(tree[2], ContentMenuEntry::submenu("Send via...", {ContentMenuEntry::text("Email")}));

    // Built once: a second call changes nothing and sends no hook.
    contentHooks_->calls.clear();
    // The calls had to be cleared before this, because loading the view has already built the tree
    // and recorded its hook.
    list->initActionSheetMenus();
    EXPECT_TRUE(contentHooks_->calls.empty());
    EXPECT_EQ(list->mainMenu()->size(), 3U);
}

TEST_F(ContentTableViewControllerFileActionsTest, WithoutAnAddToMenuTheTreeHoldsOpenInAlone) {
    // Has to be set before showApp(), which loads the view and builds the tree; a later change
    // would come too late.
    contentHooks_->withAddToMenu = false;
    auto list = showApp(makeApp("com.example.a", "A", named({"a"})));
    ASSERT_TRUE(list->mainMenu());
    // One entry, not two: "Send via..." goes missing along with the add-to menu.
    ASSERT_EQ(list->mainMenu()->size(), 1U);
    EXPECT_EQ(list->mainMenu()->front().title, "Open in...");
}

TEST_F(ContentTableViewControllerFileActionsTest, TheActionMenuOffersAddToAndSendViaOnlyWithASelectionWhileEditing) {
    auto list = showUserApp();
    auto table = list->tableView();
    list->showActionButtonMenu();
    auto sheet = frontSheet();
    ASSERT_TRUE(sheet);
    // Tag -1 marks the action button's sheet and comes back as the first number in the hook call
    // further down.
    EXPECT_EQ(sheet->tag(), -1);
    EXPECT_EQ(sheet->title(), "Action");
    EXPECT_EQ(buttons(*sheet), (Strings{"Multiple selection", "Select all", "Select none", "Cancel"}));
    press("Multiple selection");
    EXPECT_TRUE(list->multipleSelectionMode());
    EXPECT_TRUE(table->isEditing());

    // Editing, nothing selected: the selection buttons only.
    list->showActionButtonMenu();
    sheet = frontSheet();
    ASSERT_TRUE(sheet);
    // The count in the title appears only while editing; before that the title was plain "Action".
    EXPECT_EQ(sheet->title(), "Action (0 selected)");
    EXPECT_EQ(buttons(*sheet), (Strings{"Single selection", "Select all", "Select none", "Cancel"}));
    press("Select all");
    EXPECT_EQ(table->indexPathsForSelectedRows().size(), 3U);

    list->showActionButtonMenu();
    sheet = frontSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Action (3 selected)");
    EXPECT_EQ(buttons(*sheet),
              (Strings{"Single selection", "Select all", "Select none", "Add to...", "Send via...", "Cancel"}));
    // -1 means no button is destructive. The queue list below has one at index 3.
    EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
    press("Add to...");
    // The numbers are the sheet's tag and the pressed button's index: "Add to..." comes after
    // three selection buttons, so its index is 3.
    EXPECT_EQ(contentHooks_->calls.back(), "actionSheetHelper -1 3");
    sheet = frontSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), 2);
    EXPECT_EQ(buttons(*sheet), (Strings{"Playlist", "Favourites", "Cancel"}));
    press("Favourites");
    // Read the same way: tag 2 is the add-to submenu, and "Favourites" is its second button, index
    // 1.
    EXPECT_EQ(contentHooks_->calls.back(), "actionSheetHelper 2 1");

    list->showActionButtonMenu();
    // Clears the rows but does not leave the mode; only "Single selection" does that.
    press("Select none");
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    EXPECT_TRUE(list->multipleSelectionMode());
    EXPECT_TRUE(table->isEditing());
}

TEST_F(ContentTableViewControllerFileActionsTest, TheQueueListsMenusRemoveTheSelectionAndSendFromTheSecondEntry) {
    auto app = makeApp("com.example.a", "A", named({"a", "b"}));
    auto queue = std::make_shared<QueueListStandIn>();
    // The app and the delegate's queue are both set before show(), since the menu tree is built
    // while the view loads.
    queue->setDelvoApp(app);
    delegate_->setQueue(queue);
    show(queue);
    ASSERT_TRUE(queue->mainMenu());
    ASSERT_EQ(queue->mainMenu()->size(), 2U);
    EXPECT_EQ((*queue->mainMenu())[1].title, "Send via...");

    queue->showActionButtonMenu();
    press("Select all");
    queue->showActionButtonMenu();
    auto sheet = frontSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(buttons(*sheet), (Strings{"Single selection", "Select all", "Select none", "Remove selected", "Cancel"}));
    // "Remove selected" takes the place that "Add to..." and "Send via..." have in an app's list,
    // right after the three selection buttons.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 3);
    press("Remove selected");
    EXPECT_EQ(contentHooks_->calls.back(), "actionSheetHelper -1 3");
    EXPECT_EQ(queue->removals, 1);

    // The row menu's second entry is "Send via...", opened with the add-to tag and read as "Send via...".
    queue->showActionButtonMenu();
    press("Single selection");
    openRowMenu(*queue, {0, 0});
    EXPECT_EQ(buttons(*frontSheet()), (Strings{"Open in...", "Send via...", "Cancel"}));
    press("Send via...");
    sheet = frontSheet();
    ASSERT_TRUE(sheet);
    // The tag follows the entry's place in the row menu, index plus one. Here "Send via..." has
    // index 1 and so tag 2; in an app's list it has index 2 and tag 3. Code that reads the tag
    // must therefore also know which list it is in.
    EXPECT_EQ(sheet->tag(), 2);
    EXPECT_EQ(buttons(*sheet), (Strings{"Email", "Cancel"}));
    contentHooks_->calls.clear();
    press("Email");
    // Handled as "Send via...": no hook; the rows have no app path here, so no mail either.
    EXPECT_TRUE(contentHooks_->calls.empty());
}

TEST_F(ContentTableViewControllerFileActionsTest, TheRowMenuLeadsToThePathViewerWhoseCopyPutsThePathOnThePasteboard) {
    auto list = showUserApp();
    openRowMenu(*list, {0, 0});  // S: song.wav in the data folder
    auto sheet = frontSheet();
    EXPECT_EQ(sheet->title(), "song.wav");
    // The row is remembered here when its menu opens, and the later sheets act on it without being
    // told the row again.
    EXPECT_EQ(list->currentlyActiveCell(), NSIndexPath(0, 0));
    EXPECT_EQ(sheet->tag(), 0);
    EXPECT_EQ(buttons(*sheet), (Strings{"Open in...", "Add to...", "Send via...", "Cancel"}));
    press("Open in...");
    sheet = frontSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), 1);
    EXPECT_EQ(sheet->title(), "Open in...");
    EXPECT_EQ(buttons(*sheet), (Strings{"Built-in player/viewer", "Path viewer", "External app (copy)",
                                        "External app (original)", "Cancel"}));
    press("Built-in player/viewer");
    // Tag 1, button 0: the built-in player is left to the hook, while "Path viewer" is handled by
    // the list itself, as the next steps show.
    EXPECT_EQ(contentHooks_->calls.back(), "actionSheetHelper 1 0");

    openRowMenu(*list, {0, 0});
    press("Open in...");
    press("Path viewer");
    auto alert = frontAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "song.wav");
    EXPECT_EQ(alert->message(), foundation::DeviceRoot::devicePathResolvingLinks(app_.data) + "/Documents/song.wav");
    EXPECT_EQ(buttons(*alert), (Strings{"Copy", "OK"}));
    press("OK");
    // Closing with "OK" must leave the pasteboard untouched; checking this before the "Copy" round
    // proves that the text found later came from "Copy".
    EXPECT_FALSE(ui::UIPasteboard::generalPasteboard()->string());

    openRowMenu(*list, {0, 0});
    press("Open in...");
    press("Path viewer");
    press("Copy");
    // alert is still the one from the first round, already closed. Its message serves as the
    // expected text because both rounds opened the same row.
    EXPECT_EQ(ui::UIPasteboard::generalPasteboard()->string(), alert->message());
    // Alerts of other tags go to the product.
    EXPECT_EQ(std::count_if(contentHooks_->calls.begin(), contentHooks_->calls.end(),
                            [](const std::string& c) { return c.starts_with("helperForAlertView"); }),
              0);
    list->showAlertNoExternalApps();
    press("OK");
    EXPECT_EQ(contentHooks_->calls.back(), "helperForAlertView 0 0");
}

TEST_F(ContentTableViewControllerFileActionsTest, AppPathsStartWhereTheSearchRecordedTheRelativePaths) {
    app_ = userApp("com.example.my", "MyApp", "0A1B");
    const std::string system = systemApp("com.example.sys", "Sys");
    auto my =
        makeApp("com.example.my", "MyApp", {{"x.caf", "Sounds", 1}, {"top.caf", "", 1}, {"song.wav", "Documents", 2}});
    auto sys = makeApp("com.example.sys", "Sys", {{"r.m4a", "Tones", 1}});
    auto none = makeApp(std::nullopt, "Nameless", {{"n.mp3", "", 2}});
    // Made for one app and not shown, yet it resolves files of the other two as well: the path
    // depends on the file's own app, not on the list's.
    auto list = ContentTableViewController::initWithDelvoApp(my);
    auto fileNamed = [](const std::shared_ptr<delvo::DelvoApp>& app, const std::string& name) {
        // The cast skips objects that are not files; comparing the optional name with a string is
        // false when there is no name.
        for (const auto& o : app->delvoFiles())
            if (auto f = std::dynamic_pointer_cast<delvo::DelvoFile>(o); f && f->fileName() == name) return f;
        // A typed null pointer instead of nullptr, since both returns of the lambda must have the
        // same type for it to be deduced.
        return std::shared_ptr<delvo::DelvoFile>();
    };
    const std::string data = foundation::DeviceRoot::devicePathResolvingLinks(app_.data);
    // A system app's relative path is joined to its bundle folder, a user app's to the folder
    // above the bundle. An empty relative path must not leave a double slash: top.caf gives parent
    // + "/top.caf".
    const std::vector<std::pair<std::shared_ptr<delvo::DelvoFile>, std::optional<std::string>>> cases = {
        {fileNamed(my, "x.caf"), bundleParent() + "/Sounds/x.caf"},
        {fileNamed(my, "top.caf"), bundleParent() + "/top.caf"},
        {fileNamed(my, "song.wav"), data + "/Documents/song.wav"},
        {fileNamed(sys, "r.m4a"), foundation::DeviceRoot::devicePathResolvingLinks(system) + "/Tones/r.m4a"},
        {fileNamed(none, "n.mp3"), std::nullopt},
    };
    for (const auto& [file, expected] : cases) {
        ASSERT_TRUE(file);
        auto url = list->getURLFromDelvoFile(file);
        // A missing URL is turned into nullopt, so the app without an identifier is compared like
        // the other cases.
        EXPECT_EQ(url ? std::optional<std::string>(url->path()) : std::nullopt, expected)
            << file->fileName().value_or("");
    }
    // Including the app: the bundle itself.
    EXPECT_EQ(ContentTableViewController::getAppPathFromDelvoFileIncludingApp(*fileNamed(my, "x.caf"), true),
              foundation::DeviceRoot::devicePathResolvingLinks(app_.bundle));
}

TEST_F(ContentTableViewControllerFileActionsTest, FileManagerURLsEscapeEverythingThatWouldChangeWhichFileTheyName) {
    // A bare "?" would start the query and a bare "#" the fragment, cutting the file name short,
    // and "%" itself becomes "%25". The colon may stay in a path. "é" is two bytes in UTF-8, hence
    // "%C3%A9". The third slash is the path's own, after the scheme's two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/var/mobile/My Music/a b.mp3", "filza:///var/mobile/My%20Music/a%20b.mp3"},
        {"/var/mobile/what?.mp3", "filza:///var/mobile/what%3F.mp3"},
        {"/var/mobile/#1 hit.mp3", "filza:///var/mobile/%231%20hit.mp3"},
        {"/var/mobile/100%.mp3", "filza:///var/mobile/100%25.mp3"},
        {"/var/mobile/a:b/Café.mp3", "filza:///var/mobile/a:b/Caf%C3%A9.mp3"},
        {"/var/mobile/[x]{y}.mp3", "filza:///var/mobile/%5Bx%5D%7By%7D.mp3"},
    };
    for (const auto& [path, expected] : cases) {
        auto url = ContentTableViewController::fileManagerURL("filza://", path);
        ASSERT_TRUE(url) << path;
        EXPECT_EQ(url->absoluteString(), expected);
        // Decoding must give back the exact path: "100%25.mp3" reads as "100%.mp3" again, so
        // nothing is escaped twice.
        EXPECT_EQ(url->path(), path);
    }
}

TEST_F(ContentTableViewControllerFileActionsTest, WithoutAFileManagerOrAnAppForTheCopyTheAlertSaysNoAppsFound) {
    auto list = showApp(makeApp("com.example.a", "A", named({"a"})));
    list->openOriginalDelvoFileInExternalApp(nullptr);
    auto alert = frontAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "No apps found");
    EXPECT_EQ(alert->message(), "No appropriate external apps were found.");
    // Closed so that the later check for no alert is not met by this one.
    press("OK");

    // No file there: the options menu cannot be shown, and the alert follows 0.2 s later.
    list->openCopiedDelvoFileInExternalApp(foundation::NSURL::fileURLWithPath("/var/mobile/nothing-here.mp3"));
    ASSERT_TRUE(list->externalApps());
    // 0.19 s is just short of the delay, and the next 0.02 s bring the total to 0.21 s, just past
    // it.
    loop_.advanceBySeconds(0.19);
    EXPECT_FALSE(frontAlertView());
    loop_.advanceBySeconds(0.02);
    alert = frontAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "No apps found");
}

TEST_F(ContentTableViewControllerFileActionsTest, TheCopyOpensTheOptionsMenuATenthOfASecondLater) {
    auto list = showUserApp();
    // showUserApp() only lists song.wav; the options menu needs the file to exist on the device.
    file(app_.data + "/Documents/song.wav");
    openRowMenu(*list, {0, 0});
    press("Open in...");
    press("External app (copy)");
    ASSERT_TRUE(list->externalApps());
    EXPECT_EQ(list->externalApps()->URL()->path(),
              foundation::DeviceRoot::devicePathResolvingLinks(app_.data) + "/Documents/song.wav");
    EXPECT_FALSE(list->externalApps()->visibleMenu());
    loop_.advanceBySeconds(0.1);
    EXPECT_TRUE(list->externalApps()->visibleMenu());
    // Now 0.3 s after the press, beyond the 0.2 s at which the "No apps found" alert would have
    // come.
    loop_.advanceBySeconds(0.2);
    EXPECT_FALSE(frontAlertView());
}

class ContentTableViewControllerFilzaTest : public ContentTableViewControllerFileActionsTest {
protected:
    // Static, because it runs in the constructor's initializer, before the base it prepares the
    // options for exists. Schemes are given without "://".
    static devicegen::DeviceOptions withManagers(std::vector<std::string> schemes) {
        auto o = deviceOptions("9.3");
        o.apps.fileManagers = std::move(schemes);
        return o;
    }
    ContentTableViewControllerFilzaTest() : ContentTableViewControllerFileActionsTest(withManagers({"filza"})) {}
};

TEST_F(ContentTableViewControllerFilzaTest, OnlyFilzaInstalledOpensTheEscapedPathInFilza) {
    auto list = show(
        std::make_shared<FixedPathList>(makeApp("com.example.a", "A", named({"a"})), "/var/mobile/My Music/a b.mp3"));
    openRowMenu(*list, {0, 0});
    press("Open in...");
    press("External app (original)");
    // The manager sheet comes 0.1 s after the press, so nothing is in front yet.
    EXPECT_FALSE(frontSheet());
    loop_.advanceBySeconds(0.1);
    auto sheet = frontSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), 4);
    EXPECT_EQ(sheet->title(), "Open original file in...");
    EXPECT_EQ(buttons(*sheet), (Strings{"Filza", "Cancel"}));
    press("Filza");
    EXPECT_EQ(ui::UIApplication::sharedApplication()->openedURLs(),
              Strings{"filza:///var/mobile/My%20Music/a%20b.mp3"});
}

class ContentTableViewControllerThreeManagersTest : public ContentTableViewControllerFileActionsTest {
protected:
    static devicegen::DeviceOptions all() {
        auto o = deviceOptions("9.3");
        // Listed in another order than the menu shows them, so the test also proves that the
        // button order does not follow the installation order.
        o.apps.fileManagers = {"myfile", "filza", "ifile"};
        return o;
    }
    ContentTableViewControllerThreeManagersTest() : ContentTableViewControllerFileActionsTest(all()) {}
};

TEST_F(ContentTableViewControllerThreeManagersTest, TheMenuBuiltTwiceOffersTheSameButtonsAndEachOpensItsScheme) {
    auto list = show(std::make_shared<FixedPathList>(makeApp("com.example.a", "A", named({"a"})), "/var/mobile/x.mp3"));
    // No row menu is opened in this test, so the row to open has to be set by hand.
    list->setCurrentlyActiveCell(NSIndexPath(0, 0));
    const Strings expected{"iFile", "Filza", "myFile", "Cancel"};
    const Strings urls{"ifile:///var/mobile/x.mp3", "filza:///var/mobile/x.mp3", "myfile:///var/mobile/x.mp3"};
    for (int round = 0; round < 2; ++round) {
        list->openOriginalDelvoFileInExternalApp(nullptr);
        loop_.advanceBySeconds(0.1);
        auto sheet = frontSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(buttons(*sheet), expected);
        // Still three entries in the second round, not six: the list is filled anew for each menu.
        // It must stay in step with the buttons, because the pressed button has to lead to the
        // scheme at its place.
        EXPECT_EQ(*list->openOriginalInExternalAppSelectedURIs(), (Strings{"ifile://", "filza://", "myfile://"}));
        // Round 0 presses index 0, "iFile"; round 1 presses index 2, "myFile". The first and last
        // buttons would show any shift between titles and schemes.
        press(expected[static_cast<std::size_t>(round) * 2]);
    }
    EXPECT_EQ(ui::UIApplication::sharedApplication()->openedURLs(), (Strings{urls[0], urls[2]}));
}

class ContentTableViewControllerPadTest : public ContentTableViewControllerFileActionsTest {
protected:
    static devicegen::DeviceOptions pad() {
        auto o = deviceOptions("9.3");
        o.idiom = foundation::InterfaceIdiom::Pad;
        return o;
    }
    ContentTableViewControllerPadTest() : ContentTableViewControllerFileActionsTest(pad()) {}
};

TEST_F(ContentTableViewControllerPadTest, OnAPadASubmenuShowsATenthOfASecondAfterTheRowMenu) {
    auto list = showUserApp();
    openRowMenu(*list, {1, 0});
    // On the default device the submenu is in front right after the press; here it must wait, and
    // 0.09 s and then 0.11 s in total enclose the 0.1 s delay.
    press("Send via...");
    EXPECT_FALSE(frontSheet());
    loop_.advanceBySeconds(0.09);
    EXPECT_FALSE(frontSheet());
    loop_.advanceBySeconds(0.02);
    auto sheet = frontSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), 3);
    EXPECT_EQ(buttons(*sheet), (Strings{"Email", "Cancel"}));
}

}  // namespace
}  // namespace enginetest
