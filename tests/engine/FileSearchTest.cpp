#include "DelvoEngine/FileSearch.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "SearchFixture.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectID.h"
#include "foundation/NSLog.h"

namespace enginetest {
namespace {

using delvo::DelvoApp;
using delvo::DelvoFile;

// Two MPEG audio frames (layer III, 128 kbit/s, 44.1 kHz), which libmagic reads as audio/mpeg.
std::string mp3Bytes() {
    std::string frame = std::string("\xff\xfb\x90\x64", 4) + std::string(413, '\0');
    return frame + frame;
}

// A found file as (location type, relative folder, name).
using Found = std::tuple<std::int64_t, std::string, std::string>;

class FileSearchTest : public SearchFixture {
protected:
    using SearchFixture::SearchFixture;

    // Runs a search as the Apps list's queue would, here on the test's thread, then the main queue.
    std::shared_ptr<delvo::FileSearch> search(bool partial, const std::optional<std::string>& id = std::nullopt,
                                              std::optional<std::string> selector = std::string("fullFileSearchDidComplete")) {
        auto s = delvo::FileSearch::initWithCoreDataHelper(list_->coreDataHelper());
        s->performSearchWithCallAtEndForOneApp(partial, selector, id);
        loop_.runUntilIdle();
        return s;
    }
    // Every app record of the store, freshly read.
    std::vector<std::shared_ptr<DelvoApp>> records() {
        auto h = list_->coreDataHelper()->copy();
        h->setEntityName(std::string("AudioApp"));
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext("AudioApp", h->managedObjectContext()));
        std::optional<foundation::NSError> error;
        std::vector<std::shared_ptr<DelvoApp>> out;
        for (auto& o : h->managedObjectContext()->executeFetchRequestError(*request, &error)->allObjects())
            out.push_back(std::dynamic_pointer_cast<DelvoApp>(o));
        helpers_.push_back(h);
        return out;
    }
    std::shared_ptr<DelvoApp> record(const std::string& id) {
        for (auto& a : records())
            if (a->bundleID() == id) return a;
        return nullptr;
    }
    static std::set<Found> filesOf(DelvoApp& app) {
        std::set<Found> out;
        for (auto& o : app.delvoFiles()) {
            auto f = std::dynamic_pointer_cast<DelvoFile>(o);
            out.insert({f->locationType().value_or(0), f->fileRelativePath().value_or("?"), f->fileName().value_or("?")});
        }
        return out;
    }

    // A user app holding the cases of a walk, and a system app.
    void installShowcase() {
        auto my = userApp("com.example.my", "MyApp", "0A1B");
        file(my.bundle + "/Sounds/a.mp3");
        file(my.bundle + "/B.MP3");                   // upper case: not listed
        file(my.bundle + "/notes.txt");               // not listed
        file(my.bundle + "/jingle", mp3Bytes());       // no extension, audio
        file(my.bundle + "/readme", "plain words\n");  // no extension, text
        file(my.bundle + "/x.mp3/inner.wav");          // a folder named like a file
        link("Sounds", my.bundle + "/SoundsLink");     // a linked folder: not descended into
        link("Sounds/a.mp3", my.bundle + "/alias.mp3");  // a link to a file counts as a file
        link("/private/var/mobile/Media", my.bundle + "/Out"); // leads elsewhere in the device: not followed
        file(my.data + "/Documents/d.caf");
        my_ = my;
        systemApp("com.example.sys", "Sys");
        file("/Applications/Sys.app/tone.caf");
    }
    UserApp my_;
    std::vector<std::shared_ptr<delvo::CoreDataHelper>> helpers_;
};

TEST_F(FileSearchTest, AFullSearchRecordsWhatTheExtensionsTheProductAndLibmagicAccept) {
    installShowcase();
    file(std::string(apps::userBundleFolder(foundation::SystemVersion::current())) + "/0A1B/beside.m4a");
    auto s = search(false);
    auto my = record("com.example.my");
    ASSERT_TRUE(my);
    EXPECT_EQ(my->appName(), "MyApp");
    EXPECT_EQ(my->searchComplete(), true);
    // The bundle pass of a user app searches the folder that holds the bundle.
    EXPECT_EQ(filesOf(*my), (std::set<Found>{{1, "MyApp.app/Sounds", "a.mp3"},
                                              {1, "MyApp.app", "jingle"},
                                              {1, "MyApp.app/x.mp3", "inner.wav"},
                                              {1, "MyApp.app", "alias.mp3"},
                                              {1, "", "beside.m4a"},
                                              {2, "Documents", "d.caf"}}));
    // A system app's root is its bundle folder; it has no data pass.
    auto sys = record("com.example.sys");
    ASSERT_TRUE(sys);
    EXPECT_EQ(filesOf(*sys), (std::set<Found>{{1, "", "tone.caf"}}));
    EXPECT_EQ(s->totalDelvoFiles(), 7);
    EXPECT_EQ(s->totalDelvoApps(), 3);  // passes with files: MyApp's two and Sys's one
    EXPECT_EQ(s->totalRemovedApps(), 0);
    EXPECT_EQ(list_->totalDelvoFilesFound(), 7);
    EXPECT_EQ(list_->totalDelvoAppsFound(), 3);
}

TEST_F(FileSearchTest, ProgressTextsComeForTheFirstNineFilesAndThenEveryTenth) {
    auto app = userApp("com.example.many", "Many", "C0DE");
    for (int i = 0; i < 25; ++i) file(app.bundle + "/f" + std::to_string(i) + ".mp3");
    search(false);
    std::vector<std::string> expected{"Full search"};
    const std::string head = "Full search\napp 1 of 1\nMany\n";
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20}) expected.push_back(head + std::to_string(n) + " files found");
    expected.push_back(head + "0 files found");  // the data container's pass
    EXPECT_EQ(list_->texts, expected);
}

TEST_F(FileSearchTest, APartialSearchKeepsCompleteRecordsRescansIncompleteOnesAndRemovesUnlistedApps) {
    installShowcase();
    search(false);
    auto sysBefore = record("com.example.sys");
    auto myBefore = record("com.example.my");
    ASSERT_TRUE(sysBefore && myBefore);
    const auto myFiles = filesOf(*myBefore);
    // MyApp's scan "did not finish"; two apps have gone from the device, one with files.
    {
        auto h = list_->coreDataHelper()->copy();
        auto ctx = h->managedObjectContext();
        std::dynamic_pointer_cast<DelvoApp>(ctx->objectWithID(myBefore->objectID()))->setSearchComplete(false);
        for (const char* id : {"com.example.gone", "com.example.empty"}) {
            auto gone = std::dynamic_pointer_cast<DelvoApp>(
                coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", ctx));
            gone->setBundleID(std::string(id));
            if (std::string(id) == "com.example.gone") {
                auto f = std::dynamic_pointer_cast<DelvoFile>(
                    coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioFile", ctx));
                f->setFileName(std::string("old.mp3"));
                f->setDelvoApp(gone);
            }
        }
        std::optional<foundation::NSError> error;
        ASSERT_TRUE(ctx->save(&error));
    }
    file("/Applications/Sys.app/new.caf");  // not seen: Sys's record is complete
    auto s = search(true, std::nullopt, std::string("partialFileSearchDidComplete"));
    auto sys = record("com.example.sys");
    auto my = record("com.example.my");
    ASSERT_TRUE(sys && my);
    EXPECT_EQ(sys->objectID()->URIRepresentation(), sysBefore->objectID()->URIRepresentation());
    EXPECT_EQ(filesOf(*sys).size(), 1u);
    EXPECT_NE(my->objectID()->URIRepresentation(), myBefore->objectID()->URIRepresentation());  // a new record, scanned from the start
    EXPECT_EQ(filesOf(*my), myFiles);  // both passes again, as the full search found them
    EXPECT_FALSE(record("com.example.gone"));
    EXPECT_FALSE(record("com.example.empty"));
    EXPECT_EQ(s->totalRemovedApps(), 1);  // only the one that held files counts
}

// A record is complete when its app's last pass has ended: the bundle pass of a user app leaves that
// to the data pass, so a search stopped between them leaves a record a partial search scans again.
TEST_F(FileSearchTest, ARecordIsCompleteOnlyOnceItsLastPassHasEnded) {
    installShowcase();
    struct Case {
        const char* id;
        bool data;
        bool complete;
    };
    const Case cases[] = {{"com.example.my", false, false}, {"com.example.my", true, true}, {"com.example.sys", false, true}};
    auto s = delvo::FileSearch::initWithCoreDataHelper(list_->coreDataHelper());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.data ? ", data pass" : ", bundle pass"));
        s->processOneAppForSearchUsingAndSearchDataContainer(c.id, false, list_, c.data);
        loop_.runUntilIdle();
        auto app = record(c.id);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->searchComplete(), c.complete);
    }
    // The data pass left undone: a partial search scans the app again, both passes.
    s->processOneAppForSearchUsingAndSearchDataContainer("com.example.my", false, list_, false);
    search(true, std::nullopt, std::string("partialFileSearchDidComplete"));
    auto my = record("com.example.my");
    ASSERT_TRUE(my);
    EXPECT_EQ(my->searchComplete(), true);
    EXPECT_TRUE(filesOf(*my).count({2, "Documents", "d.caf"}));
}

TEST_F(FileSearchTest, AOneAppSearchReplacesOnlyThatAppsRecordPartialOrNot) {
    installShowcase();
    search(false);
    auto sysBefore = record("com.example.sys");
    file(my_.bundle + "/Sounds/z.wav");
    for (bool partial : {false, true}) {
        SCOPED_TRACE(partial);
        auto myBefore = record("com.example.my");
        if (partial) {
            // A complete record stays as it is in a partial search: make it incomplete to be rescanned.
            auto h = list_->coreDataHelper()->copy();
            auto ctx = h->managedObjectContext();
            std::dynamic_pointer_cast<DelvoApp>(ctx->objectWithID(myBefore->objectID()))->setSearchComplete(false);
            std::optional<foundation::NSError> error;
            ASSERT_TRUE(ctx->save(&error));
        }
        list_->texts.clear();
        search(partial, std::string("com.example.my"), std::string("singleAppFileSearchDidComplete:"));
        auto my = record("com.example.my");
        ASSERT_TRUE(my);
        EXPECT_NE(my->objectID()->URIRepresentation(), myBefore->objectID()->URIRepresentation());
        EXPECT_TRUE(filesOf(*my).count({1, "MyApp.app/Sounds", "z.wav"}));
        auto sys = record("com.example.sys");
        ASSERT_TRUE(sys);
        EXPECT_EQ(sys->objectID()->URIRepresentation(), sysBefore->objectID()->URIRepresentation());
        EXPECT_EQ(sys->foundInSearch(), true);
        EXPECT_EQ(list_->texts.front(), "App refresh: MyApp");
        EXPECT_EQ(list_->texts.at(1), "App refresh: MyApp\n0 files found");
    }
}

TEST_F(FileSearchTest, AnAppTheListNoLongerHasLosesItsRecordInAOneAppSearch) {
    installShowcase();
    search(false);
    std::filesystem::remove_all(device_.hostPath("/Applications/Sys.app"));
    search(false, std::string("com.example.sys"), std::string("singleAppFileSearchDidComplete:"));
    EXPECT_FALSE(record("com.example.sys"));
    EXPECT_TRUE(record("com.example.my"));
}

TEST_F(FileSearchTest, WithoutLibmagicFilesWithoutExtensionAreNeverRecorded) {
    installShowcase();
    std::filesystem::remove(device_.hostPath("/usr/lib/libmagic.dylib"));
    foundation::NSLogCapture log;
    search(false);
    EXPECT_FALSE(filesOf(*record("com.example.my")).count({1, "MyApp.app", "jingle"}));
    EXPECT_TRUE(log.contains("libmagic is missing! (/usr/lib/libmagic.dylib)"));
}

TEST_F(FileSearchTest, AnEntryThatLeadsNowhereIsSkippedWithALogLine) {
    installShowcase();
    link("gone.mp3", my_.bundle + "/dangling.mp3");
    foundation::NSLogCapture log;
    search(false);
    EXPECT_FALSE(filesOf(*record("com.example.my")).count({1, "MyApp.app", "dangling.mp3"}));
    EXPECT_TRUE(log.contains("dangling.mp3: it is gone or its link leads nowhere"));
}

TEST_F(FileSearchTest, AMissingCompletionIsLoggedAndNothingReachesTheList) {
    installShowcase();
    foundation::NSLogCapture log;
    search(false, std::nullopt, std::string("noSuchCompletion"));
    EXPECT_TRUE(log.contains("error with selector: noSuchCompletion"));
    EXPECT_EQ(list_->totalDelvoFilesFound(), 0);
}

TEST_F(FileSearchTest, TheRootOfAFoundFileFollowsTheAppKind) {
    installShowcase();
    auto s = search(false);
    std::map<std::pair<std::string, std::int64_t>, std::string> roots;
    for (const char* id : {"com.example.my", "com.example.sys"})
        for (auto& o : record(id)->delvoFiles()) {
            auto f = std::dynamic_pointer_cast<DelvoFile>(o);
            roots[{id, f->locationType().value_or(0)}] = s->getAppPathForDelvoFile(f);
        }
    const std::string uuidFolder = foundation::DeviceRoot::devicePathResolvingLinks(
        std::string(apps::userBundleFolder(foundation::SystemVersion::current())) + "/0A1B");
    EXPECT_EQ((roots[{"com.example.my", 1}]), uuidFolder);
    EXPECT_EQ((roots[{"com.example.my", 2}]), foundation::DeviceRoot::devicePathResolvingLinks(my_.data));
    EXPECT_EQ((roots[{"com.example.sys", 1}]), "/Applications/Sys.app");
}

// Below 7.99 no data container is searched: the legacy layout keeps the data beside the bundle, so the
// bundle pass finds it there.
class FileSearchOnSeven : public FileSearchTest {
protected:
    FileSearchOnSeven() : FileSearchTest(deviceOptions("7.1")) {}
};

TEST_F(FileSearchOnSeven, TheBundlePassCoversTheAppFolderAndNoDataPassRuns) {
    installShowcase();
    auto s = search(false);
    auto files = filesOf(*record("com.example.my"));
    EXPECT_TRUE(files.count({1, "Documents", "d.caf"}));
    for (auto& f : files) EXPECT_EQ(std::get<0>(f), 1);
    EXPECT_EQ(s->totalDelvoApps(), 2);
}

// A device whose "/Applications" is a link into "/var/stash/": its apps are searched in their bundle.
class FileSearchOnStash : public FileSearchTest {
protected:
    FileSearchOnStash() : FileSearchTest(deviceOptions("9.3", true)) {}
};

TEST_F(FileSearchOnStash, AStashedAppsRootIsItsBundleFolder) {
    systemApp("com.example.sys", "Sys");
    file("/Applications/Sys.app/Tones/ring.m4a");
    search(false);
    auto sys = record("com.example.sys");
    ASSERT_TRUE(sys);
    EXPECT_EQ(filesOf(*sys), (std::set<Found>{{1, "Tones", "ring.m4a"}}));
}

}  // namespace
}  // namespace enginetest
