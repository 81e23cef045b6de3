// The content list end to end in the headless driver, with the engine's test product: the Apps list
// after a full search, an app's files, a row's detail button and each of its menus, and three selected
// files sent by e-mail as one archive.

#include <cstdio>
#include <fstream>

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/CoreDataHelper.h"
#include "DelvoEngine/FileSearch.h"
#include "dispatch/MainLoop.h"
#include "engine/SearchFixture.h"
#include "foundation/DeviceRoot.h"
#include "librarygen/DemoDevice.h"
#include "shell/HeadlessDriver.h"
#include "support/MailTestSupport.h"
#include "support/RunLoopUntil.h"
#include "support/TempFolder.h"
#include "ui/MFMailComposeViewController.h"
#include "ui/UIApplication.h"
#include "ui/UIApplicationMain.h"
#include "ui/UINavigationController.h"
#include "ui/UIPasteboard.h"
#include "ui/UITabBarController.h"
#include "ui/UIWindow.h"

#include "DemoDeviceFixture.h"
#include "devicegen/AppBundle.h"
#include "devicegen/DeviceGenerator.h"
#include "support/AppBundle.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;
// The delegate class is registered under this name and the launch options then ask for it by the
// same string, so both places in SetUp must use this constant.
constexpr const char* kDelegateClass = "ContentTestProductDelegate";

// The test product's start-up: the Apps list over the shared cache as the root of one tab, the content
// hooks installed. (The engine's own start-up builds more tabs; these screens need only this one.)
class ContentTestProductDelegate : public delvo::AppDelegate {
public:
    // Static, so that the tests can read the recorded calls without holding the delegate object.
    // Each launch puts a fresh object here, so calls recorded in one test cannot satisfy an
    // expectation in the next.
    static std::shared_ptr<enginetest::TestContentHooks> hooks;

    bool applicationDidFinishLaunchingWithOptions(ui::UIApplication&, const ui::UIApplicationLaunchOptions&) override {
        // Each search made here works through its own copy of the helper it is handed, not through
        // that object itself.
        delvo::FileSearch::setProductInitialiser([](const std::shared_ptr<delvo::CoreDataHelper>& helper) {
            auto search = std::make_shared<enginetest::AudioFileSearch>();
            search->init();
            search->setCoreDataHelper(helper->copy());
            return std::static_pointer_cast<delvo::FileSearch>(search);
        });
        hooks = std::make_shared<enginetest::TestContentHooks>();
        delvo::ContentTableViewController::setProductHooks(hooks);

        // One helper serves both the delegate and the Apps list. Its entity, sort order, predicate
        // and section key are all set before the list receives it, so the list never sees a
        // half-described fetch.
        auto cdh = delvo::CoreDataHelper::init();
        cdh->setInitialDirectoryPath();
        setCdh(cdh);
        auto apps = std::make_shared<enginetest::TestAppsList>();
        apps->init();
        cdh->setEntityName(std::string("AudioApp"));
        // The bundle ID decides the order of apps whose names compare equal. The name has to come
        // first: the sections are made from its first letter, and Core Data needs the rows sorted
        // so that those of one section lie together.
        cdh->setSortKeyNamesAndSorters(
            {{"appName", "localizedCaseInsensitiveCompare:"}, {"bundleID", "localizedCaseInsensitiveCompare:"}});
        // An app with no files recorded is left out and one with a single file is listed, so an
        // app's row can be tapped only after a search has found something in it.
        cdh->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
        cdh->setSectionNameKeyPath(std::string("uppercaseFirstLetterOfName"));
        cdh->setFetchedResultsControllerDelegate(apps);
        apps->setCoreDataHelper(cdh);
        setAppsTableViewController(apps);

        auto tabs = std::make_shared<ui::UITabBarController>();
        // content() walks down exactly this nesting, from the window's root to the tab bar
        // controller, the navigation controller and its top controller. A change here needs the
        // same change there.
        tabs->setViewControllers({ui::UINavigationController::initWithRootViewController(apps)});
        setTabBarController(tabs);
        auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        setWindow(window);
        return true;
    }
    // The initialiser and the hooks are set on the classes, not on this object, so they would
    // outlast it and reach the next launch if they were not cleared. The check on cdh() covers an
    // end that comes before a helper was set.
    void applicationWillTerminate(ui::UIApplication&) override {
        if (cdh()) cdh()->setFetchedResultsControllerDelegate(nullptr);
        delvo::FileSearch::setProductInitialiser(nullptr);
        delvo::ContentTableViewController::setProductHooks(nullptr);
    }
};
std::shared_ptr<enginetest::TestContentHooks> ContentTestProductDelegate::hooks;

// Each test gets a device and a launch of its own. The tests act through the driver as a user
// would, and look at the front alert, the content list or the files on the device for the outcome.
class ContentEndToEndTest : public ::testing::Test {
protected:
    // The order matters: the device must be filled and the bundle installed before the launch, and
    // the delegate class registered before the launch looks it up by name. When an assertion fails
    // here, GoogleTest skips the test's body but still runs TearDown, where resetting an empty
    // driver_ does nothing.
    void SetUp() override {
        resetProcessState();
        devicegen::DeviceOptions options;
        options.apps = devicegen::AppsOptions::demoDevice();  // the showcase apps and Filza
        options.steps.push_back(librarygen::musicLibraryDeviceStep());
        std::string error;
        ASSERT_TRUE(devicegen::createDevice(device_.path(), options, &error)) << error;
        ASSERT_TRUE(devicegen::installAppBundle(device_.path(), testsupport::assembledAppBundle(), &error)) << error;
        ui::registerApplicationDelegateClass<ContentTestProductDelegate>(kDelegateClass);
        shell::DriverOptions driverOptions;
        driverOptions.deviceRoot = device_.path();
        driverOptions.delegateClassName = kDelegateClass;
        driver_ = shell::HeadlessDriver::launch(driverOptions, &error);
        ASSERT_TRUE(driver_) << error;
    }
    void TearDown() override {
        driver_.reset();
        resetProcessState();
    }

    // Null when nothing is in front and also when the front alert is of the other kind. A check of
    // sheet() or alert() therefore tests which kind is showing, not just that something is.
    std::shared_ptr<ui::UIActionSheet> sheet() const {
        return std::dynamic_pointer_cast<ui::UIActionSheet>(driver_->frontAlert());
    }
    std::shared_ptr<ui::UIAlertView> alert() const {
        return std::dynamic_pointer_cast<ui::UIAlertView>(driver_->frontAlert());
    }
    // Gives the titles in button order, with an empty text for a button without one. With no sheet
    // up the result is an empty list, so a comparison fails with a readable difference.
    Strings sheetButtons() const {
        Strings titles;
        if (auto s = sheet())
            for (ui::NSInteger i = 0; i < s->numberOfButtons(); ++i)
                titles.push_back(s->buttonTitleAtIndex(i).value_or(""));
        return titles;
    }
    // Looked up anew at each call, because the top controller changes as the tests navigate. Any
    // step of an unexpected type gives null.
    std::shared_ptr<delvo::ContentTableViewController> content() const {
        auto tabs = std::dynamic_pointer_cast<ui::UITabBarController>(driver_->window()->rootViewController());
        auto nav =
            tabs ? std::dynamic_pointer_cast<ui::UINavigationController>(tabs->selectedViewController()) : nullptr;
        return nav ? std::dynamic_pointer_cast<delvo::ContentTableViewController>(nav->topViewController()) : nullptr;
    }
    // Answers the first start's question and waits for the search's result (a real thread).
    void searchAndOpen(const std::string& app) {
        driver_->advanceClock(2.0);
        ASSERT_TRUE(alert());
        ASSERT_EQ(alert()->title(), "Start search");
        ASSERT_TRUE(driver_->pressAlertButton(1));
        // Moving the driver's clock would not make the search's thread finish, so the main loop is
        // run until the alert appears. The title is searched for the words, not compared whole,
        // and may be absent while other alerts show.
        ASSERT_TRUE(testsupport::runLoopUntil(*dispatch::MainLoop::current(), [&] {
            auto a = alert();
            return a && a->title() && a->title()->find("Search Complete") != std::string::npos;
        }));
        ASSERT_TRUE(driver_->pressAlertButton(0));
        ASSERT_TRUE(driver_->tapText(app));
        ASSERT_TRUE(content());
    }
    // Turns a path as the application sees it into the host's file and reads that. An unresolved
    // path gives a marker text, so it cannot pass for an empty file.
    std::string hostBytes(const std::string& devicePath) const {
        auto host = foundation::DeviceRoot::resolve(devicePath);
        if (!host) return "<unresolved>";
        std::ifstream in(*host, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Collects the command's output by length, so zero bytes in an audio file survive. The status
    // is the raw one from pclose: 0 means success, while an exit code of 1 arrives as 256 on
    // Linux.
    static std::string run(const std::string& command, int* status) {
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return out;
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        *status = ::pclose(pipe);
        return out;
    }

    testsupport::TempFolder device_;
    std::unique_ptr<shell::HeadlessDriver> driver_;
};

// Every choice closes the menus, so each part starts again from the row's detail button. The path
// taken at the start is what the viewer, the pasteboard and the opened URL are compared with.
TEST_F(ContentEndToEndTest, TheRowMenusOfAnAppsFilesReachEveryAction) {
    searchAndOpen("Soundboard");
    auto list = content();
    EXPECT_EQ(list->title(), "Soundboard");
    ASSERT_TRUE(list->sectionsSorted());
    EXPECT_EQ(list->sectionsSorted()->front(), "A");
    const auto path = list->getURLFromIndexPath({0, 0})->path();
    EXPECT_EQ(foundation::NSString::lastPathComponent(path), "a.mp3");

    // The detail button: the row menu with the file's name.
    ASSERT_TRUE(driver_->tapAccessory({0, 0}));
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->title(), "a.mp3");
    EXPECT_EQ(sheetButtons(), (Strings{"Open in...", "Add to...", "Send via...", "Cancel"}));

    // Open in... / Path viewer / Copy.
    ASSERT_TRUE(driver_->pressAlertButton("Open in..."));
    EXPECT_EQ(sheetButtons(), (Strings{"Built-in player/viewer", "Path viewer", "External app (copy)",
                                       "External app (original)", "Cancel"}));
    ASSERT_TRUE(driver_->pressAlertButton("Path viewer"));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), path);
    ASSERT_TRUE(driver_->pressAlertButton("Copy"));
    EXPECT_EQ(ui::UIPasteboard::generalPasteboard()->string(), path);

    // Open in... / Built-in player/viewer goes to the product.
    ASSERT_TRUE(driver_->tapAccessory({0, 0}));
    ASSERT_TRUE(driver_->pressAlertButton("Open in..."));
    ASSERT_TRUE(driver_->pressAlertButton("Built-in player/viewer"));
    // The last recorded call is compared as a whole. This choice gives "1 0" and Playlist further
    // down gives "2 0", so a mix-up of the two menus would show.
    EXPECT_EQ(ContentTestProductDelegate::hooks->calls.back(), "actionSheetHelper 1 0");

    // Open in... / External app (original) / Filza.
    ASSERT_TRUE(driver_->tapAccessory({0, 0}));
    ASSERT_TRUE(driver_->pressAlertButton("Open in..."));
    ASSERT_TRUE(driver_->pressAlertButton("External app (original)"));
    // The list of apps comes up only after a short delay on the driver's clock, so the clock has
    // to move before the buttons are read.
    driver_->advanceClock(0.1);
    EXPECT_EQ(sheetButtons(), (Strings{"Filza", "Cancel"}));
    ASSERT_TRUE(driver_->pressAlertButton("Filza"));
    ASSERT_FALSE(driver_->application()->openedURLs().empty());
    EXPECT_EQ(driver_->application()->openedURLs().back(), "filza://" + path);

    // Open in... / External app (copy): the options menu.
    ASSERT_TRUE(driver_->tapAccessory({0, 0}));
    ASSERT_TRUE(driver_->pressAlertButton("Open in..."));
    ASSERT_TRUE(driver_->pressAlertButton("External app (copy)"));
    driver_->advanceClock(0.3);
    // This menu is not an alert, so it is read from the list's own object. It must be dismissed by
    // hand, and the driver settled, before the next tap on the row.
    ASSERT_TRUE(list->externalApps());
    EXPECT_TRUE(list->externalApps()->visibleMenu());
    EXPECT_FALSE(alert());
    list->externalApps()->dismissMenuAnimated(false);
    driver_->settle();

    // Add to... / Playlist goes to the product.
    ASSERT_TRUE(driver_->tapAccessory({0, 0}));
    ASSERT_TRUE(driver_->pressAlertButton("Add to..."));
    EXPECT_EQ(sheetButtons(), (Strings{"Playlist", "Favourites", "Cancel"}));
    ASSERT_TRUE(driver_->pressAlertButton("Playlist"));
    EXPECT_EQ(ContentTestProductDelegate::hooks->calls.back(), "actionSheetHelper 2 0");

    // Send via... / Email: the composer with the one file.
    ASSERT_TRUE(driver_->tapAccessory({0, 0}));
    ASSERT_TRUE(driver_->pressAlertButton("Send via..."));
    EXPECT_EQ(sheetButtons(), (Strings{"Email", "Cancel"}));
    ASSERT_TRUE(driver_->pressAlertButton("Email"));
    auto mail = driver_->frontMailComposer();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject(), "a.mp3");
    ASSERT_EQ(mail->attachments().size(), 1U);
    EXPECT_EQ(mail->attachments()[0].mimeType, "audio/mpeg");
}

TEST_F(ContentEndToEndTest, ThreeSelectedFilesGoByMailAsOneArchiveThatUnzipsToThem) {
    searchAndOpen("Soundboard");
    auto list = content();
    ASSERT_TRUE(driver_->tapBarButton(shell::BarButton::Right));
    EXPECT_EQ(sheetButtons(), (Strings{"Multiple selection", "Select all", "Select none", "Cancel"}));
    ASSERT_TRUE(driver_->pressAlertButton("Multiple selection"));
    ASSERT_TRUE(list->multipleSelectionMode());
    // The first row of each of the first three sections. The paths collected while tapping them
    // are the expected contents of the archive.
    const std::vector<ui::NSIndexPath> rows{{0, 0}, {1, 0}, {2, 0}};
    Strings paths;
    for (const auto& row : rows) {
        ASSERT_TRUE(driver_->tapRow(row));
        paths.push_back(list->getURLFromIndexPath(row)->path());
    }
    ASSERT_TRUE(driver_->tapBarButton(shell::BarButton::Right));
    EXPECT_EQ(sheet()->title(), "Action (3 selected)");
    ASSERT_TRUE(driver_->pressAlertButton("Send via..."));
    ASSERT_TRUE(driver_->pressAlertButton("Email"));
    auto mail = driver_->frontMailComposer();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject(), "LumarcFiles.zip");
    mail->send();
    driver_->settle();
    ASSERT_TRUE(mail->writtenMessagePath());
    // Both sides are resolved to host paths, so the comparison is between real folders and not
    // between spellings of them.
    EXPECT_EQ(foundation::DeviceRoot::resolve(
                  foundation::NSString::stringByDeletingLastPathComponent(*mail->writtenMessagePath())),
              foundation::DeviceRoot::resolve(ui::MFMailComposeViewController::kOutboxPath));
    EXPECT_FALSE(driver_->frontMailComposer());

    const auto parsed = mailtest::parseMail(foundation::DeviceRoot::resolve(*mail->writtenMessagePath()).value_or(""));
    ASSERT_TRUE(parsed.parsed) << parsed.defects;
    EXPECT_EQ(parsed.subject, "LumarcFiles.zip");
    EXPECT_EQ(parsed.bodyType, "text/html");
    EXPECT_NE(parsed.body.find("File sent using Lumarc"), std::string::npos);
    ASSERT_EQ(parsed.attachments.size(), 1U);
    EXPECT_EQ(parsed.attachments[0].fileName, "LumarcFiles.zip");
    EXPECT_EQ(parsed.attachments[0].mimeType, "application/zip");

    testsupport::TempFolder out;
    const auto zip = out.path() / "LumarcFiles.zip";
    // The temporary stream closes at the end of this statement, so the archive is complete on disk
    // before unzip opens it.
    std::ofstream(zip, std::ios::binary) << parsed.attachments[0].bytes;
    // Starts at a value that is not success, so the check below passes only if the command really
    // set it to 0.
    int status = -1;
    run("unzip -t '" + zip.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    for (const auto& p : paths) {
        const std::string name = foundation::NSString::lastPathComponent(p);
        // With -p unzip writes only the entry's bytes, which can be compared directly with the
        // file on the device. Asking for the bare file name also checks that the entries are
        // stored without folders.
        const std::string bytes = run("unzip -p '" + zip.string() + "' '" + name + "'", &status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(bytes, hostBytes(p)) << name;
        // Without this, an empty entry would match a source file that could not be read.
        EXPECT_FALSE(bytes.empty()) << name;
    }
}

}  // namespace
}  // namespace e2e
