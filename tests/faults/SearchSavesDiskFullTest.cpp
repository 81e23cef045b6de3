// The file search's saves on a full disk: a small tmpfs holds the product's caches folder (the store and
// its side files), filled to levels from none to more than the whole search writes. A forked child
// starts the engine on an empty cache and runs the full search; every failed save is logged as
// "error %@, %@" and the search goes on to its result. Afterwards the store passes SQLite's integrity
// check and every app it holds as complete has exactly the files of an uninterrupted search (what was
// saved before the disk filled is kept whole); once there is room, the next start resumes the search
// and ends with the records of an uninterrupted one.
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
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "ForkedChild.h"
#include "FaultTestSupport.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "SearchAndMigrationSupport.h"
#include "SearchStartChild.h"
#include "engine/SearchFixture.h"
#include "foundation/NSLog.h"
#include "support/RunLoopUntil.h"
#include "ui/UINavigationController.h"

namespace faulttest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kBundlePath = kSearchTestBundlePath;
constexpr const char* kBundleID = "net.delvo.searchsaves";

// The child: the engine's start on the device as the test product, the question answered OK, the
// search to its result, the records as the engine then reads them written to recordsFile. Reports
// "question TITLE APPS" (the list's apps before answering; "none" for no question), "searching",
// "failed saves N" (the saves logged as failed), "done". With readOnly, the records of the store as
// it stands, and "done".
[[noreturn]] void startTheEngine(int report, const fs::path& recordsFile, bool readOnly = false) {
    if (readOnly) {
        dispatch::TestMainLoop loop;
        foundation::NSBundle::setMainBundlePath(kBundlePath);
        auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        auto cdh = delvo::CoreDataHelper::init();
        cdh->setInitialDirectoryPath();
        std::ofstream(recordsFile) << recordsOf(cdh);
        loop.runUntilIdle();
        auto alert = std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert());
        if (alert) say(report, "alert " + alert->title().value_or("") + " / " + alert->message().value_or(""));
        say(report, "done");
        ::_exit(0);
    }
    foundation::NSLogCapture log;
    const int code = searchFromTheFirstStart(report, recordsFile, [] { return std::make_shared<enginetest::AudioFileSearch>(); });
    const auto messages = log.messages();
    say(report, "failed saves " + std::to_string(std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
                    return m.rfind("error ", 0) == 0;
                })));
    say(report, "done");
    ::_exit(code);
}

Child forkEngine(const fs::path& recordsFile, bool readOnly = false) {
    return forkChild([&](int report) { startTheEngine(report, recordsFile, readOnly); });
}

devicegen::DeviceOptions device() {
    devicegen::DeviceOptions o;
    o.systemVersion = "9.3";
    o.apps.bulkApps = 8;
    o.apps.bulkFiles = 800;
    return o;
}

// Per app identifier, its record line and its file lines.
struct AppRecords {
    std::string app;
    std::multiset<std::string> files;
};
std::map<std::string, AppRecords> byApp(const std::string& records) {
    std::map<std::string, AppRecords> apps;
    std::istringstream in(records);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        const std::string id = line.substr(space + 1, line.find(" | ") - space - 1);
        if (line.rfind("app ", 0) == 0) apps[id].app = line;
        else apps[id].files.insert(line);
    }
    return apps;
}

class SearchSavesDiskFullTest : public ::testing::Test {
protected:
    SearchSavesDiskFullTest() : device_(device()) {
        auto host = device_.hostPath(kBundlePath);
        fs::create_directories(host);
        for (const char* resource : {"DelvoDataModel.momd", "DelvoEngine.bundle"})
            fs::copy(testsupport::assembledAppBundle() / resource, host / resource, fs::copy_options::recursive);
        EXPECT_TRUE(foundation::writePropertyListAtHostPath(
            foundation::PlistValue::Dictionary{{"CFBundleName", "App"}, {"CFBundleIdentifier", kBundleID}}, host / "Info.plist"));
        caches_ = device_.hostPath(std::string("/var/mobile/Library/Caches/") + kBundleID);
        records_ = device_.hostRoot().parent_path() / (device_.hostRoot().filename().string() + "-records");
        fs::create_directories(caches_);
    }
    ~SearchSavesDiskFullTest() override { fs::remove(records_); }

    fs::path store() const { return caches_ / "App.sqldata"; }
    void emptyCaches() {
        for (const auto& e : fs::directory_iterator(caches_)) fs::remove_all(e.path());
    }
    // The whole search on an empty cache; its failed saves.
    int search() {
        Child child = forkEngine(records_);
        EXPECT_EQ(nextLine(child), "question Start search 0");
        EXPECT_EQ(nextLine(child), "searching");
        const auto failed = nextLine(child);
        EXPECT_TRUE(failed && failed->rfind("failed saves ", 0) == 0) << failed.value_or("nothing");
        EXPECT_EQ(nextLine(child), "done");
        EXPECT_EQ(waitFor(child), 0) << "the search did not reach its result";
        return failed ? std::stoi(failed->substr(13)) : -1;
    }
    std::string storedRecords() {
        Child reader = forkEngine(records_, true);
        EXPECT_EQ(nextLine(reader), "done") << "the store as it stands opens without an alert";
        EXPECT_EQ(waitFor(reader), 0);
        return readAll(records_);
    }

    testsupport::TestDeviceRoot device_;
    fs::path caches_, records_;
};

TEST_F(SearchSavesDiskFullTest, SavesThatFailOnAFullDiskAreLoggedAndKeepWhatWasSavedBefore) {
    DiskInPlaceOf disk(caches_, 24u << 20);
    if (!disk.mounted()) GTEST_SKIP() << kNoMount;
    ASSERT_EQ(threadsOfThisProcess(), 1) << "the children are forked: the test itself runs no thread";

    // The whole search with room: its records and what it writes.
    const std::uint64_t empty = disk.freeBytes();
    ASSERT_EQ(search(), 0);
    const std::string uninterrupted = storedRecords();
    ASSERT_NE(uninterrupted.find("file "), std::string::npos) << "the search found nothing to record";
    const auto whole = byApp(uninterrupted);
    const std::uint64_t needed = empty - disk.freeBytes();

    int injected = 0, survived = 0, failedRuns = 0, keptApps = 0, endedIncomplete = 0;
    for (const std::uint64_t level : {std::uint64_t{0}, std::uint64_t{4096}, needed / 8, needed / 4, needed / 2,
                                      needed * 3 / 4, needed * 4}) {
        SCOPED_TRACE("free bytes " + std::to_string(level));
        const int failuresBefore = failuresSoFar();
        emptyCaches();
        disk.leaveFree(level);
        const int failedSaves = search();
        ++injected;
        if (failedSaves > 0) ++failedRuns;
        disk.unfill();

        EXPECT_EQ(storeIntegrity(store()), "ok");
        const std::string stored = fs::exists(store()) ? storedRecords() : std::string();
        for (const auto& [id, records] : byApp(stored)) {
            if (records.app.find("| complete 1") == std::string::npos) continue;
            SCOPED_TRACE("app " + id);
            ASSERT_TRUE(whole.count(id));
            EXPECT_EQ(records.files, whole.at(id).files) << "a complete app without all its files";
            ++keptApps;
        }
        // With room again the next start resumes the search to the uninterrupted records: a search
        // whose saves failed leaves no flag, as an interrupted one does.
        Child next = forkEngine(records_);
        const auto question = nextLine(next);
        ASSERT_TRUE(question);
        const bool asked = question->rfind("question none", 0) != 0;
        if (failedSaves > 0) {
            EXPECT_TRUE(asked) << "saves failed, yet the flag says the cache holds the whole search";
        }
        if (asked) {
            EXPECT_EQ(nextLine(next), "searching");
        } else {
            ++endedIncomplete;
        }
        EXPECT_TRUE(nextLine(next)) << "failed saves";
        EXPECT_EQ(nextLine(next), "done");
        EXPECT_EQ(waitFor(next), 0);
        EXPECT_EQ(storeIntegrity(store()), "ok");
        EXPECT_EQ(differences(readAll(records_), asked ? uninterrupted : stored), "");
        if (failuresSoFar() == failuresBefore) ++survived;
    }
    EXPECT_GT(failedRuns, 0) << "no save failed: the disk was not full enough";
    printCounts("disk full, file search saves", injected, survived, failedRuns);
    std::printf("[ faults   ] disk full, file search saves: %d complete apps kept whole over the runs; %d runs needed no resumption\n",
                keptApps, endedIncomplete);
}

}  // namespace
}  // namespace faulttest
