// A file search killed at random points: a forked child starts the engine on a generated device with
// an empty cache, answers the first question, and is SIGKILLed while its full search runs (delays
// spread over the search's measured length, seeded). After each kill the store passes SQLite's
// integrity check; a second child starts the engine again, which asks "Incomplete search" when the
// cache holds apps and no flag file ("Start search" when it holds none, nothing after a finished
// search), answers OK, and ends with the same records as a search that was never interrupted.
//
// The children are forked from a parent that runs no thread of its own, so each starts clean; they
// report on a pipe and end with _exit.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "ForkedChild.h"
#include "SearchAndMigrationSupport.h"
#include "engine/SearchFixture.h"
#include "support/RunLoopUntil.h"
#include "ui/UINavigationController.h"

namespace faulttest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kBundlePath = "/Library/TestBundles/Tunes.app";
constexpr const char* kBundleID = "net.delvo.searchtest";

// Every app record and its files, one sorted line each, as the engine reads them.
std::string recordsOf(const std::shared_ptr<delvo::CoreDataHelper>& cdh) {
    auto context = cdh->managedObjectContext();
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext("AudioApp", context));
    std::optional<foundation::NSError> error;
    auto apps = context->executeFetchRequestError(*request, &error);
    if (!apps) return "fetch failed";
    std::vector<std::string> lines;
    for (const auto& object : apps->allObjects()) {
        auto app = std::dynamic_pointer_cast<delvo::DelvoApp>(object);
        if (!app) continue;
        const std::string id = app->bundleID().value_or("-");
        lines.push_back("app " + id + " | " + app->appName().value_or("-") + " | complete " +
                        std::to_string(app->searchComplete().value_or(false)) + " | found " + std::to_string(app->foundInSearch().value_or(false)));
        for (const auto& f : app->delvoFiles()) {
            auto file = std::dynamic_pointer_cast<delvo::DelvoFile>(f);
            if (!file) continue;
            lines.push_back("file " + id + " | " + std::to_string(file->locationType().value_or(0)) + " | " +
                            file->fileRelativePath().value_or("-") + " | " + file->fileName().value_or("-"));
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The child: the engine's start on the device as the test product, the question answered OK, the
// search to its result, the records written to recordsFile. Reports "question TITLE APPS" (the
// list's apps before answering; "none" for no question), "searching", "done". With readOnly, only
// the records of the store as it stands, and "done".
[[noreturn]] void startTheEngine(int report, const fs::path& recordsFile, bool readOnly = false) {
    if (readOnly) {
        dispatch::TestMainLoop loop;
        foundation::NSBundle::setMainBundlePath(kBundlePath);
        auto cdh = delvo::CoreDataHelper::init();
        cdh->setInitialDirectoryPath();
        std::ofstream(recordsFile) << recordsOf(cdh);
        say(report, "done");
        ::_exit(0);
    }
    dispatch::TestMainLoop loop;
    foundation::NSBundle::setMainBundlePath(kBundlePath);
    auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    delvo::FileSearch::setProductInitialiser([](const std::shared_ptr<delvo::CoreDataHelper>& helper) {
        auto search = std::make_shared<enginetest::AudioFileSearch>();
        search->init();
        search->setCoreDataHelper(helper->copy());
        return std::static_pointer_cast<delvo::FileSearch>(search);
    });
    auto delegate = std::make_shared<delvo::AppDelegate>();
    ui::UIApplication::sharedApplication()->setDelegate(delegate);
    auto cdh = delvo::CoreDataHelper::init();
    cdh->setInitialDirectoryPath();
    delegate->setCdh(cdh);
    auto list = std::make_shared<enginetest::TestAppsList>();
    list->init();
    cdh->setEntityName(std::string("AudioApp"));
    cdh->setSortKeyNamesAndSorters({{"appName", "localizedCaseInsensitiveCompare:"}, {"bundleID", "localizedCaseInsensitiveCompare:"}});
    cdh->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
    cdh->setSectionNameKeyPath(std::string("uppercaseFirstLetterOfName"));
    cdh->setFetchedResultsControllerDelegate(list);
    list->setCoreDataHelper(cdh);
    delegate->setAppsTableViewController(list);

    auto nav = ui::UINavigationController::initWithRootViewController(list);
    window->setRootViewController(nav);
    (void)list->view();
    loop.runUntilIdle();
    const auto shown = cdh->fetchedResultsController() ? cdh->fetchedResultsController()->fetchedObjects().count() : 0;
    loop.advanceBySeconds(2.0);
    auto front = [] { return std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert()); };
    auto question = front();
    say(report, "question " + (question ? question->title().value_or("?") : std::string("none")) + " " + std::to_string(shown));
    int code = 0;
    if (question) {
        question->pressButtonAtIndex(1);
        say(report, "searching");
        const bool ended = testsupport::runLoopUntil(
            loop.loop(),
            [&] {
                auto a = front();
                return a && a->title() && a->title()->find("Search Complete") != std::string::npos;
            },
            std::chrono::seconds(120));
        if (!ended) code = 1;
        loop.runUntilIdle();
    }
    std::ofstream(recordsFile) << recordsOf(cdh);
    say(report, "done");
    ::_exit(code);
}

Child forkEngine(const fs::path& recordsFile, bool readOnly = false) {
    return forkChild([&](int report) { startTheEngine(report, recordsFile, readOnly); });
}

// The app lines of a record list that say the app's pass finished.
int completeApps(const std::string& records) {
    int n = 0;
    std::istringstream in(records);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("app ", 0) == 0 && line.find("| complete 1 ") != std::string::npos) ++n;
    return n;
}

devicegen::DeviceOptions device() {
    devicegen::DeviceOptions o;
    o.systemVersion = "9.3";
    o.apps.bulkApps = 8;
    o.apps.bulkFiles = 800;
    return o;
}

class SearchKillTest : public ::testing::Test {
protected:
    SearchKillTest() : device_(device()) {
        auto host = device_.hostPath(kBundlePath);
        fs::create_directories(host);
        for (const char* resource : {"DelvoDataModel.momd", "DelvoEngine.bundle"})
            fs::copy(testsupport::assembledAppBundle() / resource, host / resource, fs::copy_options::recursive);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"CFBundleName", "App"}, {"CFBundleIdentifier", kBundleID}}, host / "Info.plist"));
        caches_ = device_.hostPath(std::string("/var/mobile/Library/Caches/") + kBundleID);
        records_ = device_.hostRoot().parent_path() / (device_.hostRoot().filename().string() + "-records");
    }
    ~SearchKillTest() override { fs::remove(records_); }

    fs::path store() const { return caches_ / "App.sqldata"; }
    bool flagExists() const { return fs::exists(caches_ / ".TX+searchCompleted"); }
    // The whole search on an empty cache, uninterrupted: its records; its length from the answer on.
    std::string wholeSearch(std::chrono::microseconds& length) {
        fs::remove_all(caches_);
        Child whole = forkEngine(records_);
        EXPECT_EQ(nextLine(whole), "question Start search 0");
        EXPECT_EQ(nextLine(whole), "searching");
        const auto started = Clock::now();
        EXPECT_EQ(nextLine(whole), "done");
        length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
        EXPECT_EQ(waitFor(whole), 0);
        return readAll(records_);
    }
    // The store's records as they stand, read by a child that starts no search.
    std::string storedRecords() {
        Child reader = forkEngine(records_, true);
        EXPECT_EQ(nextLine(reader), "done");
        EXPECT_EQ(waitFor(reader), 0);
        return readAll(records_);
    }
    // The caches folder replaced by a copy of backup.
    void restoreCaches(const fs::path& backup) {
        fs::remove_all(caches_);
        fs::copy(backup, caches_, fs::copy_options::recursive);
    }

    testsupport::TestDeviceRoot device_;
    fs::path caches_, records_;
};

TEST_F(SearchKillTest, AFullSearchKilledAtRandomPointsResumesToTheRecordsOfAnUninterruptedOne) {
    ASSERT_EQ(threadsOfThisProcess(), 1) << "the children are forked: the test itself runs no thread";

    // The whole search once, uninterrupted: its records and its length.
    fs::remove_all(caches_);
    Child whole = forkEngine(records_);
    ASSERT_EQ(nextLine(whole), "question Start search 0");
    ASSERT_EQ(nextLine(whole), "searching");
    const auto started = Clock::now();
    ASSERT_EQ(nextLine(whole), "done");
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    ASSERT_EQ(waitFor(whole), 0);
    const std::string uninterrupted = readAll(records_);
    ASSERT_NE(uninterrupted.find("file "), std::string::npos) << "the search found nothing to record";

    // Delays over [0, 1.1 x length], shuffled by the seed: kills at every stage, and one or two after the end.
    constexpr int kKills = 8;
    std::mt19937 rng(1907);
    std::vector<std::chrono::microseconds> delays;
    const double span = static_cast<double>(length.count()) * 1.1 / kKills;
    for (int i = 0; i < kKills; ++i)
        delays.emplace_back(static_cast<long long>(span * i + std::uniform_real_distribution<double>(0, span)(rng)));
    std::shuffle(delays.begin(), delays.end(), rng);

    int resumed = 0;
    for (const auto delay : delays) {
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us into the search");
        fs::remove_all(caches_);
        Child child = forkEngine(records_);
        ASSERT_EQ(nextLine(child), "question Start search 0");
        ASSERT_EQ(nextLine(child), "searching");
        std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        (void)waitFor(child);
        EXPECT_EQ(storeIntegrity(store()), "ok");

        const bool finished = flagExists();
        Child next = forkEngine(records_);
        const auto question = nextLine(next);
        ASSERT_TRUE(question);
        if (finished) {
            EXPECT_EQ(question->rfind("question none", 0), 0u) << *question;
        } else if (question->ends_with(" 0")) {
            EXPECT_EQ(*question, "question Start search 0") << "an empty cache starts afresh";
        } else {
            EXPECT_EQ(question->rfind("question Incomplete search ", 0), 0u) << *question;
            ++resumed;
        }
        if (question->rfind("question none", 0) != 0) {
            EXPECT_EQ(nextLine(next), "searching");
        }
        EXPECT_EQ(nextLine(next), "done");
        EXPECT_EQ(waitFor(next), 0);
        EXPECT_EQ(storeIntegrity(store()), "ok");
        EXPECT_EQ(differences(readAll(records_), uninterrupted), "");
        EXPECT_TRUE(flagExists());
    }
    EXPECT_GT(resumed, 0) << "no kill came while the search had recorded part of the apps";
    std::printf("[ faults   ] kill, file search: search takes %lld ms; %d of %d kills resumed an incomplete search\n",
                static_cast<long long>(length.count() / 1000), resumed, kKills);
}

// A partial search killed at random points. Its starting cache is what a full search killed halfway
// leaves (some apps complete, the others incomplete or not yet recorded, no flag), which the next start
// resumes with a partial search ("Incomplete search", OK); that search is killed in turn, from the same
// starting cache each time. After each kill the store passes the integrity check, the next start asks
// "Incomplete search" again (nothing once the search had finished), and the resumed search ends with
// the records of a search that was never interrupted.
TEST_F(SearchKillTest, APartialSearchKilledAtRandomPointsResumesToTheRecordsOfAnUninterruptedOne) {
    ASSERT_EQ(threadsOfThisProcess(), 1) << "the children are forked: the test itself runs no thread";
    std::chrono::microseconds fullLength{0};
    const std::string uninterrupted = wholeSearch(fullLength);
    ASSERT_NE(uninterrupted.find("file "), std::string::npos) << "the search found nothing to record";
    const int allApps = completeApps(uninterrupted);

    // The starting cache: a full search killed partway, at the first point that leaves part of the apps complete.
    const fs::path start = records_.string() + "-start";
    std::string halfway;
    for (const double at : {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8}) {
        fs::remove_all(caches_);
        Child child = forkEngine(records_);
        ASSERT_EQ(nextLine(child), "question Start search 0");
        ASSERT_EQ(nextLine(child), "searching");
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(static_cast<double>(fullLength.count()) * at)));
        ::kill(child.pid, SIGKILL);
        (void)waitFor(child);
        if (flagExists() || !fs::exists(store())) continue;
        fs::remove_all(start);
        fs::copy(caches_, start, fs::copy_options::recursive);
        halfway = storedRecords();
        const int complete = completeApps(halfway);
        if (complete > 0 && complete < allApps) break;
        halfway.clear();
    }
    ASSERT_FALSE(halfway.empty()) << "no kill left a cache with part of the apps complete";

    // The partial search from there, uninterrupted: the same records as the whole search, and its length.
    restoreCaches(start);
    Child resume = forkEngine(records_);
    const auto asked = nextLine(resume);
    ASSERT_TRUE(asked);
    ASSERT_EQ(asked->rfind("question Incomplete search ", 0), 0u) << *asked;
    ASSERT_EQ(nextLine(resume), "searching");
    const auto started = Clock::now();
    ASSERT_EQ(nextLine(resume), "done");
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    ASSERT_EQ(waitFor(resume), 0);
    ASSERT_EQ(differences(readAll(records_), uninterrupted), "");

    constexpr int kKills = 8;
    std::mt19937 rng(2113);
    std::vector<std::chrono::microseconds> delays;
    const double span = static_cast<double>(length.count()) * 1.1 / kKills;
    for (int i = 0; i < kKills; ++i)
        delays.emplace_back(static_cast<long long>(span * i + std::uniform_real_distribution<double>(0, span)(rng)));
    std::shuffle(delays.begin(), delays.end(), rng);

    int resumed = 0;
    for (const auto delay : delays) {
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us into the partial search");
        restoreCaches(start);
        Child child = forkEngine(records_);
        const auto question = nextLine(child);
        ASSERT_TRUE(question);
        ASSERT_EQ(question->rfind("question Incomplete search ", 0), 0u) << *question;
        ASSERT_EQ(nextLine(child), "searching");
        std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        (void)waitFor(child);
        EXPECT_EQ(storeIntegrity(store()), "ok");

        const bool finished = flagExists();
        Child next = forkEngine(records_);
        const auto again = nextLine(next);
        ASSERT_TRUE(again);
        if (finished) {
            EXPECT_EQ(again->rfind("question none", 0), 0u) << *again;
        } else {
            EXPECT_EQ(again->rfind("question Incomplete search ", 0), 0u) << *again;
            EXPECT_EQ(nextLine(next), "searching");
            ++resumed;
        }
        EXPECT_EQ(nextLine(next), "done");
        EXPECT_EQ(waitFor(next), 0);
        EXPECT_EQ(storeIntegrity(store()), "ok");
        EXPECT_EQ(differences(readAll(records_), uninterrupted), "");
        EXPECT_TRUE(flagExists());
    }
    fs::remove_all(start);
    EXPECT_GT(resumed, 0) << "no kill came while the partial search ran";
    std::printf("[ faults   ] kill, partial search: %d of %d apps complete at the start, the partial search takes %lld ms; "
                "%d of %d kills resumed an incomplete search\n",
                completeApps(halfway), allApps, static_cast<long long>(length.count() / 1000), resumed, kKills);
}

}  // namespace
}  // namespace faulttest
