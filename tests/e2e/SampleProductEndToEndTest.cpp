// The sample product of the family on the demo device, in the headless driver: the engine's own
// start-up and its file-finding screens, used the way a person would.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/FilesTableViewController.h"
#include "DelvoEngine/QueueEditTableViewController.h"
#include "DelvoEngine/QueueTableViewController.h"
#include "DemoDeviceFixture.h"
#include "sample/SampleProductAppDelegate.h"
#include "sample/SampleProductBundle.h"
#include "shell/HeadlessDriver.h"
#include "support/RunLoopUntil.h"
#include "ui/UIBarItem.h"
#include "ui/UINavigationBar.h"
#include "ui/UINavigationController.h"
#include "ui/UITabBarController.h"
#include "ui/UITableView.h"
#include "ui/UITableViewCell.h"

namespace fs = std::filesystem;

namespace {

class SampleProductEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(delvosample::installSampleBundle(device_.root(), &error)) << error;
        launch();
    }
    void TearDown() override {
        driver_.reset();
        e2e::resetProcessState();
        delvosample::resetSampleProductState();
    }

    void launch(const std::optional<std::string>& url = std::nullopt) {
        e2e::resetProcessState();
        delvosample::resetSampleProductState();
        delvosample::registerSampleProductAppDelegate();
        shell::DriverOptions options;
        options.deviceRoot = device_.root();
        options.delegateClassName = delvosample::kSampleProductDelegateClassName;
        options.mainBundlePath = delvosample::kSampleBundleDevicePath;
        options.launchURL = url;
        std::string error;
        driver_ = shell::HeadlessDriver::launch(options, &error);
        ASSERT_TRUE(driver_) << error;
    }
    void restart(const std::optional<std::string>& url = std::nullopt) {
        driver_.reset();
        launch(url);
    }

    // Runs the loop until the condition holds: the search and the queue's work run on threads of their
    // own and hand their results to the main queue.
    bool until(const std::function<bool()>& done) { return testsupport::runLoopUntil(driver_->loop(), done); }

    std::shared_ptr<delvo::AppDelegate> delegate() const { return delvo::AppDelegate::sharedDelegate(); }
    std::shared_ptr<delvo::AppsTableViewController> apps() const {
        return std::dynamic_pointer_cast<delvo::AppsTableViewController>(delegate()->appsTableViewController());
    }
    std::shared_ptr<delvo::QueueTableViewController> queue() const {
        return std::dynamic_pointer_cast<delvo::QueueTableViewController>(delegate()->queue());
    }
    std::optional<std::string> queueBadge() const {
        return delegate()->tabBarController()->viewControllers().at(2)->tabBarItem()->badgeValue();
    }
    int appRows() const {
        auto table = apps()->tableView();
        int rows = 0;
        for (ui::NSInteger s = 0; s < table->numberOfSections(); ++s) rows += static_cast<int>(table->numberOfRowsInSection(s));
        return rows;
    }
    std::string navigationTitle() const {
        auto bar = driver_->frontNavigationBar();
        auto item = bar ? bar->topItem() : nullptr;
        return item && item->title() ? *item->title() : std::string();
    }
    std::string screen() const { return driver_->dumpScreen(); }

    // The first start's question, answered OK, and the full search it starts, to its result message.
    void searchOnFirstStart() {
        driver_->advanceClock(2.0);
        ASSERT_NE(screen().find("Alert: \"Start search\" \"DelvoSample will now search your apps for audio files."), std::string::npos)
            << screen();
        ASSERT_TRUE(driver_->pressAlertButton("OK"));
        ASSERT_TRUE(until([&] { return !delegate()->fileSearchIsActive() && driver_->frontAlert(); })) << screen();
        driver_->pressAlertButton(0);
    }

    e2e::DemoDevice device_;
    std::unique_ptr<shell::HeadlessDriver> driver_;
};

TEST_F(SampleProductEndToEndTest, SearchQueueEditAndRestartKeepingTheCache) {
    // First start: the engine's four tabs, the Apps list empty until the search.
    EXPECT_NE(screen().find("Tab bar: *Apps* | Files | Queue | About"), std::string::npos) << screen();
    EXPECT_EQ(appRows(), 0);
    searchOnFirstStart();
    const int found = appRows();
    ASSERT_GT(found, 0) << screen();
    ASSERT_TRUE(driver_->isShowing("Podcaster")) << screen();

    // An app's files, and one of them queued through the row menu's add-to submenu.
    ASSERT_TRUE(driver_->tapText("Podcaster"));
    ASSERT_EQ(navigationTitle(), "Podcaster") << screen();
    ASSERT_TRUE(driver_->isShowing("ep1.mp3")) << screen();
    ASSERT_TRUE(driver_->tapAccessory(ui::NSIndexPath(0, 0)));
    ASSERT_TRUE(driver_->tapText("Add to..."));
    ASSERT_TRUE(driver_->pressAlertButton("Queue"));
    ASSERT_TRUE(until([&] { return queueBadge() == "1"; })) << screen();

    // The Queue tab shows it; a double tap opens the editor, whose Save stores a new name.
    ASSERT_TRUE(driver_->switchTab("Queue"));
    ASSERT_TRUE(until([&] { return driver_->isShowing("ep1.mp3"); })) << screen();
    ASSERT_TRUE(driver_->tapRow(ui::NSIndexPath(0, 0)));
    ASSERT_TRUE(driver_->tapRow(ui::NSIndexPath(0, 0)));
    ASSERT_EQ(navigationTitle(), "Edit") << screen();
    ASSERT_TRUE(until([&] { return driver_->isShowing("ep1.mp3"); })) << screen();
    ASSERT_TRUE(driver_->tapText("ep1.mp3"));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(driver_->deleteBackward());
    ASSERT_TRUE(driver_->typeText("Episode one.mp3"));
    (void)driver_->pressReturn();
    ASSERT_TRUE(driver_->tapBarButton(shell::BarButton::Right));
    ASSERT_TRUE(driver_->goBack());
    ASSERT_TRUE(until([&] { return driver_->isShowing("Episode one.mp3"); })) << screen();
    EXPECT_EQ(queueBadge(), "1");

    // The Files tab opens at the media folder; a tap goes down into a folder, where a swiped file is
    // deleted from the disk once the confirmation is answered.
    ASSERT_TRUE(driver_->switchTab("Files"));
    ASSERT_TRUE(until([&] { return navigationTitle() == "Media" && driver_->isShowing("Podcasts"); })) << screen();
    ASSERT_TRUE(driver_->tapText("Podcasts"));
    driver_->advanceClock(0.25);
    ASSERT_TRUE(until([&] { return navigationTitle() == "Podcasts"; })) << screen();
    auto browser = std::dynamic_pointer_cast<delvo::FilesTableViewController>(
        driver_->frontTable() ? driver_->frontTable()->dataSource() : nullptr);
    ASSERT_TRUE(browser);
    ASSERT_FALSE(browser->files().empty()) << screen();
    const std::string name = browser->files().front();
    const fs::path onDisk = device_.root() / "private/var/mobile/Media/Podcasts" / name;
    ASSERT_TRUE(fs::exists(onDisk));
    auto table = driver_->frontTable();
    const ui::CGRect row = table->convertRectToView(table->rectForRowAtIndexPath(ui::NSIndexPath(0, 0)), nullptr);
    const double y = row.origin.y + row.size.height / 2;
    // From the middle of the row leftwards: the detail button at its right end would take the touch.
    ASSERT_TRUE(driver_->drag({row.origin.x + row.size.width * 0.6, y}, {row.origin.x + 20, y}));
    auto cell = table->cellForRowAtIndexPath(ui::NSIndexPath(0, 0));
    ASSERT_TRUE(cell);
    const ui::CGRect button = cell->convertRectToView(cell->deleteConfirmationRect(), nullptr);
    ASSERT_GT(button.size.width, 0) << screen();
    ASSERT_TRUE(driver_->tap({button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2}));
    ASSERT_NE(screen().find("Really delete this file? " + name), std::string::npos) << screen();
    ASSERT_TRUE(driver_->pressAlertButton("Delete"));
    EXPECT_FALSE(fs::exists(onDisk));
    EXPECT_FALSE(driver_->isShowing(name)) << screen();

    // A restart finds the cache: no question, the same apps, the queued file with its new name.
    restart();
    driver_->advanceClock(3.0);
    EXPECT_FALSE(driver_->frontAlert()) << screen();
    EXPECT_EQ(appRows(), found);
    ASSERT_TRUE(until([&] { return queueBadge() == "1"; })) << screen();
    ASSERT_TRUE(driver_->switchTab("Queue"));
    EXPECT_TRUE(until([&] { return driver_->isShowing("Episode one.mp3"); })) << screen();
}

TEST_F(SampleProductEndToEndTest, ALaunchWithAFileURLOpensTheFilesTabAtItsFolder) {
    restart(std::string("file:///var/mobile/Media/Podcasts/any.mp3"));
    EXPECT_NE(screen().find("Tab bar: Apps | *Files* | Queue | About"), std::string::npos) << screen();
    ASSERT_TRUE(until([&] { return navigationTitle() == "Podcasts"; })) << screen();
    EXPECT_TRUE(driver_->isShowing("/var/mobile/Media/Podcasts")) << screen();
    ASSERT_TRUE(driver_->goBack());
    EXPECT_EQ(navigationTitle(), "Media");
}

}  // namespace
