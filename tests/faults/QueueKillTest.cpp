// The queue's background removal killed at random points: a forked child shows the queue list over a
// cache of some hundreds of queued files, selects every other row, starts "Remove selected" and is
// SIGKILLed after a delay spread over the removal's measured length (the middle one of three runs;
// seeded). After each kill the store passes SQLite's integrity check, and a fresh start reads either
// every queued file or exactly those left unselected: each file with its tag, no tag without its file,
// no half of the removal saved.
//
// The children are forked from a parent that runs no thread of its own, so each starts clean; they
// report on a pipe and end with _exit.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/CoreDataHelper.h"
#include "DelvoEngine/QueueTableViewController.h"
#include "DelvoEngine/QueuedDelvoFile.h"
#include "ForkedChild.h"
#include "SearchAndMigrationSupport.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/NSBundle.h"
#include "foundation/NSString.h"
#include "foundation/PropertyList.h"
#include "support/AppBundle.h"
#include "support/TestDeviceRoot.h"
#include "ui/UIApplication.h"
#include "ui/UINavigationController.h"
#include "ui/UIScreen.h"
#include "ui/UITableView.h"
#include "ui/UIWindow.h"

namespace faulttest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kBundlePath = "/Applications/Queue.app";
constexpr const char* kBundleID = "net.delvo.queuekill";
constexpr int kQueued = 400;

// The queue list as start-up makes it: the shared helper opened on the main thread, the list on a
// copy, its background helper on queueProcessing.
struct QueueScreen {
    dispatch::TestMainLoop loop;
    std::shared_ptr<ui::UIWindow> window;
    std::shared_ptr<delvo::AppDelegate> delegate;
    std::shared_ptr<delvo::QueueTableViewController> list;
    std::shared_ptr<ui::UINavigationController> nav;

    QueueScreen() {
        foundation::NSBundle::setMainBundlePath(kBundlePath);
        window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        delegate = std::make_shared<delvo::AppDelegate>();
        delegate->setApplication(1);
        ui::UIApplication::sharedApplication()->setDelegate(delegate);
        auto cdh = delvo::CoreDataHelper::init();
        cdh->setInitialDirectoryPath();
        (void)cdh->managedObjectContext()->save(nullptr);
        list = delvo::QueueTableViewController::initWithStyle(ui::UITableViewStyle::Grouped);
        auto helper = cdh->copy();
        helper->setFetchedResultsControllerDelegate(list);
        helper->setEntityName(std::string("QueuedAudioFile"));
        helper->setSortKeyNamesAndSorters({{"fileName", "localizedCaseInsensitiveCompare:"}});
        helper->setSectionNameKeyPath(std::string("QueueType"));
        list->setCoreDataHelper(helper);
        list->initCoreDataHelperBackground();
        delegate->setQueue(list);
        nav = ui::UINavigationController::initWithRootViewController(list);
        window->setRootViewController(nav);
        settle();
    }
    void settle() {
        dispatch::dispatch_sync(list->queueProcessing(), [] {});
        loop.runUntilIdle();
    }
};

// The child that fills the queue as a product does (on queueProcessing, into the background
// context, one save), and ends.
[[noreturn]] void queueFiles() {
    QueueScreen screen;
    bool saved = false;
    dispatch::dispatch_sync(screen.list->queueProcessing(), [&] {
        auto context = screen.list->coreDataHelperBackground()->managedObjectContext();
        for (int n = 1; n <= kQueued; ++n) {
            auto file = std::dynamic_pointer_cast<delvo::QueuedDelvoFile>(
                coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("QueuedAudioFile", context));
            const std::string name = foundation::NSString::stringWithFormat("%04i.mp3", n);
            file->setFileName(name);
            file->setFilePath("/var/mobile/Media/" + name);
            file->setValueForKey(coredata::Value(std::string("Import")), "QueueType");
            auto tag = coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("ID3Tag", context);
            tag->setValueForKey(coredata::Value(std::string("Album ") + name), "album");
            tag->setValueForKey(coredata::Value(n), "trackNumber");
            file->setValueForKey(coredata::Value(tag), "id3tag");
        }
        saved = context->save(nullptr);
    });
    screen.settle();
    ::_exit(saved ? 0 : 1);
}

// The child that selects every other row, removes them, and waits for the removal's end. Reports
// "removing" just before the removal starts and "removed" after it.
[[noreturn]] void removeEveryOther(int report) {
    QueueScreen screen;
    auto table = screen.list->tableView();
    screen.list->setMultipleSelectionMode(true);
    screen.list->setEditingAnimated(true, false);
    for (ui::NSInteger r = 0; r < table->numberOfRowsInSection(0); r += 2)
        table->selectRowAtIndexPathAnimatedScrollPosition(ui::NSIndexPath(0, r), false, ui::UITableViewScrollPosition::None);
    say(report, "removing");
    screen.list->removeSelectedDelvoFilesFromQueue();
    screen.settle();
    say(report, "removed " + std::to_string(table->numberOfRowsInSection(0)));
    ::_exit(0);
}

std::string textOf(const coredata::Value& v) { return v.asString() ? *v.asString() : std::string("-"); }

// The child that reads the store afresh: every queued file with its tag, then the tags that have no
// file, one sorted line each, into recordsFile.
[[noreturn]] void readRecords(const fs::path& recordsFile) {
    foundation::NSBundle::setMainBundlePath(kBundlePath);
    auto cdh = delvo::CoreDataHelper::init();
    cdh->setInitialDirectoryPath();
    auto context = cdh->managedObjectContext();
    std::vector<std::string> lines;
    auto fetch = [&](const char* entity) {
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext(entity, context));
        std::optional<foundation::NSError> error;
        auto objects = context->executeFetchRequestError(*request, &error);
        if (!objects) lines.emplace_back(std::string("fetch of ") + entity + " failed");
        return objects ? objects->allObjects() : coredata::ObjectVector{};
    };
    for (const auto& object : fetch("QueuedAudioFile")) {
        auto file = std::dynamic_pointer_cast<delvo::QueuedDelvoFile>(object);
        if (!file) continue;
        auto tag = file->valueForKey("id3tag").object();
        std::string line = "file " + file->fileName().value_or("-") + " | " + file->filePath().value_or("-") + " | ";
        if (tag) line += textOf(tag->valueForKey("album")) + " " + std::to_string(tag->valueForKey("trackNumber").integerValue());
        else line += "no tag";
        lines.push_back(line);
    }
    for (const auto& tag : fetch("ID3Tag"))
        if (!tag->valueForKey("queuedFile").object()) lines.push_back("tag without file " + textOf(tag->valueForKey("album")));
    std::sort(lines.begin(), lines.end());
    {
        std::ofstream out(recordsFile);  // closed before _exit, which flushes nothing
        for (const auto& l : lines) out << l << "\n";
    }
    ::_exit(0);
}

class QueueKillTest : public ::testing::Test {
protected:
    QueueKillTest() {
        auto host = device_.hostPath(kBundlePath);
        fs::create_directories(host);
        for (const char* resource : {"DelvoDataModel.momd", "DelvoEngine.bundle"})
            fs::copy(testsupport::assembledAppBundle() / resource, host / resource, fs::copy_options::recursive);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"CFBundleName", "Queue"}, {"CFBundleIdentifier", kBundleID}}, host / "Info.plist"));
        caches_ = device_.hostPath(std::string("/var/mobile/Library/Caches/") + kBundleID);
        records_ = device_.hostRoot().parent_path() / (device_.hostRoot().filename().string() + "-records");
        backup_ = device_.hostRoot().parent_path() / (device_.hostRoot().filename().string() + "-caches");
    }
    ~QueueKillTest() override {
        fs::remove(records_);
        fs::remove_all(backup_);
    }

    fs::path store() const { return caches_ / "Queue.sqldata"; }
    std::string records() {
        Child reader = forkChild([this](int) { readRecords(records_); });
        EXPECT_EQ(waitFor(reader), 0);
        return readAll(records_);
    }
    void restoreCaches() {
        fs::remove_all(caches_);
        fs::copy(backup_, caches_, fs::copy_options::recursive);
    }

    testsupport::TestDeviceRoot device_;
    fs::path caches_, records_, backup_;
};

TEST_F(QueueKillTest, ARemovalKilledAtRandomPointsLeavesTheWholeQueueOrTheQueueWithoutTheSelectedFiles) {
    ASSERT_EQ(threadsOfThisProcess(), 1) << "the children are forked: the test itself runs no thread";

    Child filler = forkChild([](int) { queueFiles(); });
    ASSERT_EQ(waitFor(filler), 0);
    ASSERT_EQ(storeIntegrity(store()), "ok");
    fs::copy(caches_, backup_, fs::copy_options::recursive);
    const std::string whole = records();
    ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), kQueued) << whole.substr(0, 300);
    ASSERT_EQ(whole.find("no tag"), std::string::npos);

    // The whole removal, uninterrupted: what it leaves, and its length, the middle one of three runs (one
    // run slowed by a loaded machine does not spread the kills past the removal's end).
    std::vector<std::chrono::microseconds> lengths;
    for (int run = 0; run < 3; ++run) {
        if (run > 0) restoreCaches();
        Child remover = forkChild([](int report) { removeEveryOther(report); });
        ASSERT_EQ(nextLine(remover), "removing");
        const auto started = Clock::now();
        ASSERT_EQ(nextLine(remover), "removed " + std::to_string(kQueued / 2));
        lengths.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started));
        ASSERT_EQ(waitFor(remover), 0);
    }
    std::sort(lengths.begin(), lengths.end());
    const auto length = lengths[1];
    const std::string removed = records();
    ASSERT_EQ(std::count(removed.begin(), removed.end(), '\n'), kQueued / 2) << removed.substr(0, 300);

    // Delays over [0, 1.2 x length], shuffled by the seed: kills at every stage of the deletions and
    // the save, and one or two after the end.
    constexpr int kKills = 12;
    std::mt19937 rng(2311);
    std::vector<std::chrono::microseconds> delays;
    const double span = static_cast<double>(length.count()) * 1.2 / kKills;
    for (int i = 0; i < kKills; ++i)
        delays.emplace_back(static_cast<long long>(span * i + std::uniform_real_distribution<double>(0, span)(rng)));
    std::shuffle(delays.begin(), delays.end(), rng);

    int before = 0, after = 0;
    for (const auto delay : delays) {
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us into the removal");
        restoreCaches();
        Child child = forkChild([](int report) { removeEveryOther(report); });
        ASSERT_EQ(nextLine(child), "removing");
        std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        (void)waitFor(child);

        EXPECT_EQ(storeIntegrity(store()), "ok");
        const std::string now = records();
        if (now == whole) ++before;
        else if (now == removed) ++after;
        else ADD_FAILURE() << "the store holds part of the removal:\n" << now.substr(0, 400);
    }
    EXPECT_GT(before, 0) << "no kill came before the removal's save";
    std::printf("[ faults   ] kill, queue removal of %d of %d files: removal takes %lld ms; %d kills before its save, %d after\n",
                kQueued / 2, kQueued, static_cast<long long>(length.count() / 1000), before, after);
}

}  // namespace
}  // namespace faulttest
