// A file search killed at random points: a forked child starts the engine on a generated device with
// an empty cache, answers the first question, and is SIGKILLed while its full search runs. The points
// are counts of the files the search has checked (seeded, spread over an uninterrupted search's count),
// not delays: a machine under load slows the search and the measurement of its length alike, so kills
// by time could all land after the end or before the first save. After each kill the store passes
// SQLite's integrity check; a second child starts the engine again, which asks "Incomplete search" when
// the cache holds apps and no flag file ("Start search" when it holds none, nothing after a finished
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
#include <vector>

#include <gtest/gtest.h>

#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "ForkedChild.h"
#include "SearchAndMigrationSupport.h"
#include "SearchStartChild.h"
#include "engine/SearchFixture.h"
#include "support/RunLoopUntil.h"
#include "ui/UINavigationController.h"

namespace faulttest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBundlePath = kSearchTestBundlePath;
constexpr const char* kBundleID = "net.delvo.searchtest";

// The test product's search, which reports "file" for every file it checks.
class ReportingSearch : public enginetest::AudioFileSearch {
public:
    explicit ReportingSearch(int report) : report_(report) {}
    bool extraCheck(const std::string& fullPath) override {
        say(report_, "file");
        return AudioFileSearch::extraCheck(fullPath);
    }

private:
    int report_;
};

// The child's next line other than "file".
std::optional<std::string> nextReport(const Child& child) {
    for (;;) {
        auto line = nextLine(child);
        if (!line || *line != "file") return line;
    }
}

// Reads the child's lines until it has checked n files; false when it said something else first.
bool filesChecked(const Child& child, int n) {
    for (int seen = 0; seen < n;) {
        auto line = nextLine(child);
        if (!line || *line != "file") return false;
        ++seen;
    }
    return true;
}

// The child: the engine's start on the device as the test product, the question answered OK, the
// search to its result, the records written to recordsFile. Reports "question TITLE APPS" (the
// list's apps before answering; "none" for no question), "searching", "file" for each file checked,
// "done". With readOnly, only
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
    const int code = searchFromTheFirstStart(report, recordsFile, [report] { return std::make_shared<ReportingSearch>(report); });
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
    // The whole search on an empty cache, uninterrupted: its records, and the files it checked.
    std::string wholeSearch(int& checked) {
        fs::remove_all(caches_);
        Child whole = forkEngine(records_);
        EXPECT_EQ(nextLine(whole), "question Start search 0");
        EXPECT_EQ(nextLine(whole), "searching");
        checked = 0;
        auto line = nextLine(whole);
        for (; line == "file"; line = nextLine(whole)) ++checked;
        EXPECT_EQ(line, "done");
        EXPECT_EQ(waitFor(whole), 0);
        return readAll(records_);
    }
    // Kill points over [1, files], one in each of n - 1 equal strata, and the last file (the kill comes
    // during the search's last saves or after its end); shuffled by the seed.
    static std::vector<int> killPoints(int files, int n, unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<int> points{files};
        const double span = static_cast<double>(files) / (n - 1);
        for (int i = 0; i < n - 1; ++i)
            points.push_back(1 + static_cast<int>(span * i + std::uniform_real_distribution<double>(0, span)(rng)) % files);
        std::shuffle(points.begin(), points.end(), rng);
        return points;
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

    // The whole search once, uninterrupted: its records and the files it checks.
    int files = 0;
    const std::string uninterrupted = wholeSearch(files);
    ASSERT_NE(uninterrupted.find("file "), std::string::npos) << "the search found nothing to record";
    ASSERT_GT(files, 0);

    constexpr int kKills = 8;
    int resumed = 0, finished = 0;
    for (const int point : killPoints(files, kKills, 1907)) {
        SCOPED_TRACE("killed after " + std::to_string(point) + " of " + std::to_string(files) + " files checked");
        fs::remove_all(caches_);
        Child child = forkEngine(records_);
        ASSERT_EQ(nextLine(child), "question Start search 0");
        ASSERT_EQ(nextLine(child), "searching");
        ASSERT_TRUE(filesChecked(child, point));
        ::kill(child.pid, SIGKILL);
        (void)waitFor(child);
        EXPECT_EQ(storeIntegrity(store()), "ok");

        const bool ended = flagExists();
        Child next = forkEngine(records_);
        const auto question = nextReport(next);
        ASSERT_TRUE(question);
        if (ended) {
            EXPECT_EQ(question->rfind("question none", 0), 0u) << *question;
            ++finished;
        } else if (question->ends_with(" 0")) {
            EXPECT_EQ(*question, "question Start search 0") << "an empty cache starts afresh";
        } else {
            EXPECT_EQ(question->rfind("question Incomplete search ", 0), 0u) << *question;
            ++resumed;
        }
        if (question->rfind("question none", 0) != 0) {
            EXPECT_EQ(nextReport(next), "searching");
        }
        EXPECT_EQ(nextReport(next), "done");
        EXPECT_EQ(waitFor(next), 0);
        EXPECT_EQ(storeIntegrity(store()), "ok");
        EXPECT_EQ(differences(readAll(records_), uninterrupted), "");
        EXPECT_TRUE(flagExists());
    }
    EXPECT_GT(resumed, 0) << "no kill came while the search had recorded part of the apps";
    std::printf("[ faults   ] kill, file search: the search checks %d files; %d of %d kills resumed an incomplete search, %d came after its end\n",
                files, resumed, kKills, finished);
}

// A partial search killed at random points. Its starting cache is what a full search killed halfway
// leaves (some apps complete, the others incomplete or not yet recorded, no flag), which the next start
// resumes with a partial search ("Incomplete search", OK); that search is killed in turn, from the same
// starting cache each time. After each kill the store passes the integrity check, the next start asks
// "Incomplete search" again (nothing once the search had finished), and the resumed search ends with
// the records of a search that was never interrupted.
TEST_F(SearchKillTest, APartialSearchKilledAtRandomPointsResumesToTheRecordsOfAnUninterruptedOne) {
    ASSERT_EQ(threadsOfThisProcess(), 1) << "the children are forked: the test itself runs no thread";
    int files = 0;
    const std::string uninterrupted = wholeSearch(files);
    ASSERT_NE(uninterrupted.find("file "), std::string::npos) << "the search found nothing to record";
    const int allApps = completeApps(uninterrupted);

    // The starting cache: a full search killed halfway through its files.
    fs::remove_all(caches_);
    {
        Child child = forkEngine(records_);
        ASSERT_EQ(nextLine(child), "question Start search 0");
        ASSERT_EQ(nextLine(child), "searching");
        ASSERT_TRUE(filesChecked(child, files / 2));
        ::kill(child.pid, SIGKILL);
        (void)waitFor(child);
    }
    ASSERT_FALSE(flagExists());
    const fs::path start = records_.string() + "-start";
    fs::remove_all(start);
    fs::copy(caches_, start, fs::copy_options::recursive);
    const std::string halfway = storedRecords();
    const int complete = completeApps(halfway);
    ASSERT_GT(complete, 0) << halfway;
    ASSERT_LT(complete, allApps) << halfway;

    // The partial search from there, uninterrupted: the same records as the whole search, and the files it checks.
    restoreCaches(start);
    Child resume = forkEngine(records_);
    const auto asked = nextLine(resume);
    ASSERT_TRUE(asked);
    ASSERT_EQ(asked->rfind("question Incomplete search ", 0), 0u) << *asked;
    ASSERT_EQ(nextLine(resume), "searching");
    int partialFiles = 0;
    auto line = nextLine(resume);
    for (; line == "file"; line = nextLine(resume)) ++partialFiles;
    ASSERT_EQ(line, "done");
    ASSERT_EQ(waitFor(resume), 0);
    ASSERT_EQ(differences(readAll(records_), uninterrupted), "");
    ASSERT_GT(partialFiles, 0);

    constexpr int kKills = 8;
    int resumed = 0;
    for (const int point : killPoints(partialFiles, kKills, 2113)) {
        SCOPED_TRACE("killed after " + std::to_string(point) + " of " + std::to_string(partialFiles) + " files the partial search checks");
        restoreCaches(start);
        Child child = forkEngine(records_);
        const auto question = nextLine(child);
        ASSERT_TRUE(question);
        ASSERT_EQ(question->rfind("question Incomplete search ", 0), 0u) << *question;
        ASSERT_EQ(nextLine(child), "searching");
        ASSERT_TRUE(filesChecked(child, point));
        ::kill(child.pid, SIGKILL);
        (void)waitFor(child);
        EXPECT_EQ(storeIntegrity(store()), "ok");

        const bool finished = flagExists();
        Child next = forkEngine(records_);
        const auto again = nextReport(next);
        ASSERT_TRUE(again);
        if (finished) {
            EXPECT_EQ(again->rfind("question none", 0), 0u) << *again;
        } else {
            EXPECT_EQ(again->rfind("question Incomplete search ", 0), 0u) << *again;
            EXPECT_EQ(nextReport(next), "searching");
            ++resumed;
        }
        EXPECT_EQ(nextReport(next), "done");
        EXPECT_EQ(waitFor(next), 0);
        EXPECT_EQ(storeIntegrity(store()), "ok");
        EXPECT_EQ(differences(readAll(records_), uninterrupted), "");
        EXPECT_TRUE(flagExists());
    }
    fs::remove_all(start);
    EXPECT_GT(resumed, 0) << "no kill came while the partial search ran";
    std::printf("[ faults   ] kill, partial search: %d of %d apps complete at the start, the partial search checks %d of the %d files; "
                "%d of %d kills resumed an incomplete search\n",
                complete, allApps, partialFiles, files, resumed, kKills);
}

}  // namespace
}  // namespace faulttest
